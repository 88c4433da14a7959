#pragma once

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QTest>

// Grabs what the window shows and keeps it as <build>/screenshots/NAME.png.
inline QImage saveScreenshot(QQuickWindow *window, const QString &name)
{
    QDir().mkpath(QStringLiteral(TAVRI_SCREENSHOT_DIR));
    QImage image = window->grabWindow();
    image.save(QStringLiteral(TAVRI_SCREENSHOT_DIR) + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// Number of distinct colours in a sample grid of the image: a window that drew
// nothing (or only its background) has one or two.
inline int sampledColourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
