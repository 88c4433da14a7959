#pragma once

// Serves the application icon with rounded corners to QML
// ("image://tavri/appicon/<radius>/<size>"): Qt Quick 6.4 has no mask effect.

#include <QQuickImageProvider>

class RoundedIconProvider : public QQuickImageProvider {
public:
    RoundedIconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
