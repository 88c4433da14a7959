/*
 * Answers plain text requests without a display; otherwise sets up the interface, reads the
 * options, claims the profile and runs the window. The order matters: a missing certificate path
 * ends the run before the profile is claimed, and the profile is claimed before the composition is
 * built. The exit status is 2 for such a path, 0 when the profile is not taken, 1 when the window
 * does not start, and otherwise the event loop's result.
 */
#include "app/app_composition.h"
#include "app/profile_instance.h"
#include "app/single_instance_start.h"
#include "screens/shell/ui_setup.h"
#include "text/heap_headroom.h"
#include "text/huge_page_heap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

// Used by both branches of main(), so --help lists the same options with or without a display.
// trustCa stays a member because main() later looks up its values with it.
struct CommandLine {
    QCommandLineParser parser;
    // Adds trust for this run only (repeatable); certificate checks stay on
    // and nothing of it is stored.
    QCommandLineOption trustCa{QStringList{QStringLiteral("extra-ca"), QStringLiteral("trust-ca")},
                               QStringLiteral("Also trust the CA certificates in this PEM file or directory, "
                                              "for this run only (repeatable)."),
                               QStringLiteral("path")};

    CommandLine()
    {
        parser.setApplicationDescription(QStringLiteral("TAVRIMAIL, a desktop e-mail client."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(trustCa);
    }
};

// --help and --version answer without a display.
bool asksOnlyForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *flag : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

void nameApplication()
{
    // The parser prints these for --version, so both branches set them before calling process().
    QCoreApplication::setApplicationName(QStringLiteral("tavrimail"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIMAIL_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
    restartWithHugePageHeap(argv);
    keepHeapHeadroom();
    if (asksOnlyForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        nameApplication();
        CommandLine commandLine;
        commandLine.parser.process(core);  // prints and exits
        return 0;
    }

    QGuiApplication app(argc, argv);
    prepareTavrimailUi(app);
    nameApplication();

    CommandLine commandLine;
    commandLine.parser.process(app);

    AppCompositionOptions options;
    for (const QString &path : commandLine.parser.values(commandLine.trustCa)) {
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "tavrimail: --extra-ca: %s does not exist\n", qPrintable(path));
            return 2;
        }
        if (QFileInfo(path).isDir()) options.trustedCaDirectories.append(path);
        else options.trustedCaFiles.append(path);
    }

    // One running window per profile: a second start wakes the first one.
    ProfileInstance instance(tavrimailProfileDirectory());
    // instance is declared before composition and so destroyed after it: the profile's lock object
    // outlives the session.
    if (!takeProfileOrWakeRunningWindow(instance)) return 0;

    AppComposition composition(options);
    if (!composition.start()) return 1;
    // Needs the engine, so it comes after start() has succeeded.
    bringWindowForwardOnActivation(instance, *composition.session().engine());
    return app.exec();
}
