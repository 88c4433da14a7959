#include "app/app_composition.h"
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

    AppComposition composition(options);
    if (!composition.start()) return 1;
    return app.exec();
}
