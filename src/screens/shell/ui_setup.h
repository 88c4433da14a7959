#pragma once

#include <QUrl>

class QGuiApplication;

// Application-wide look: names, window icon, the Material style and the icon
// font. Call once, after the QGuiApplication exists and before loading QML.
void prepareTavrimailUi(QGuiApplication &app);

// The root QML document of the application window.
QUrl mainWindowQmlUrl();
