/*
 * Sets the application's identity and look through static Qt calls and names the root QML
 * document. Icon, font and document come from Qt resource paths.
 */
#include "screens/ui_setup.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickStyle>

void prepareTavrimailUi(QGuiApplication &app)
{
    Q_UNUSED(app);
    QGuiApplication::setApplicationName(QStringLiteral("tavrimail"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TAVRIMAIL"));
    QGuiApplication::setOrganizationName(QStringLiteral("tavrimail"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/branding/tavrimail-icon.png")));
    // Qt Quick Controls needs its style chosen before QML importing it loads.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
}

QUrl mainWindowQmlUrl()
{
    return QUrl(QStringLiteral("qrc:/qml/Main.qml"));
}
