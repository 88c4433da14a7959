#include "app/app_composition.h"
#include "app/profile_instance.h"
#include "app/single_instance_start.h"
#include "screens/ui_setup.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    prepareTavrimailUi(app);

    // The one option: certificate authorities to trust on top of the
    // platform's, for a self-hosted mail server.
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption trustCa(QStringLiteral("trust-ca"),
                                     QStringLiteral("Also trust the CA certificates in this PEM file or directory."),
                                     QStringLiteral("path"));
    parser.addOption(trustCa);
    parser.process(app);

    AppCompositionOptions options;
    for (const QString &path : parser.values(trustCa)) {
        if (QFileInfo(path).isDir()) options.trustedCaDirectories.append(path);
        else options.trustedCaFiles.append(path);
    }

    // One running window per profile: a second start wakes the first one.
    ProfileInstance instance(tavrimailProfileDirectory());
    if (!takeProfileOrWakeRunningWindow(instance)) return 0;

    AppComposition composition(options);
    if (!composition.start()) return 1;
    bringWindowForwardOnActivation(instance, *composition.session().engine());
    return app.exec();
}
