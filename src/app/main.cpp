#include "app/app_composition.h"
#include "app/instance_temporary_directory.h"
#include "app/profile_instance.h"
#include "app/single_instance_start.h"
#include "app/termination_signals.h"
#include "screens/shell/ui_setup.h"
#include "text/heap_headroom.h"
#include "text/huge_page_heap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

struct CommandLine {
    QCommandLineParser parser;
    // Adds trust for this run only (repeatable); certificate checks stay on
    // and nothing of it is stored.
    QCommandLineOption trustCa{QStringList{QStringLiteral("extra-ca"), QStringLiteral("trust-ca")},
                               QStringLiteral("Also trust the CA certificates in this PEM file or directory, "
                                              "for this run only (repeatable)."),
                               QStringLiteral("path")};

    QCommandLineOption version{QStringLiteral("version")};

    CommandLine()
    {
        parser.setApplicationDescription(QStringLiteral("TAVRIMAIL, a desktop e-mail client."));
        parser.addHelpOption();
        version = parser.addVersionOption();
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
        // The version line is written here, ended, whatever the toolkit's
        // own wording; help and argument errors are the parser's.
        if (commandLine.parser.parse(core.arguments()) && commandLine.parser.isSet(commandLine.version)
            && !commandLine.parser.isSet(QStringLiteral("help"))) {
            const QByteArray line = (QCoreApplication::applicationName() + u' '
                                     + QCoreApplication::applicationVersion() + u'\n').toLocal8Bit();
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            return 0;
        }
        commandLine.parser.process(core);  // prints and exits
        return 0;
    }

    QGuiApplication app(argc, argv);
    // A termination signal ends the event loop like closing the window, so
    // that every temporary file goes with the objects that made it.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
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

    int status = 0;
    {
        // One running window per profile: a second start wakes the first one.
        ProfileInstance instance(tavrimailProfileDirectory());
        if (!takeProfileOrWakeRunningWindow(instance)) return 0;

        // What instances that were killed left in the temporary directory.
        InstanceTemporaryDirectory::removeLeftoversOfEndedInstances(QDir::tempPath());
        ProfileInstance::removeSocketsOfEndedInstances(QDir::tempPath());
        InstanceTemporaryDirectory temporaryDirectory(QDir::tempPath());
        if (temporaryDirectory.isValid()) {
            options.temporaryDirectory = temporaryDirectory.path();
            options.openedAttachmentsBase = temporaryDirectory.openedAttachmentsBase();
        }

        AppComposition composition(options);
        if (!composition.start()) return 1;
        bringWindowForwardOnActivation(instance, *composition.session().engine());
        status = app.exec();
    }
    // Everything of the run is gone now; a signal that ended it ends the
    // process too, as the one who sent it expects.
    terminationSignals.endBySameSignal();
    return status;
}
