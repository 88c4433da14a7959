/*
 * Draws the icon, stretched to a square, through an antialiased rounded clip onto a transparent
 * image, scaling the corner radius with the size asked for.
 */
#include "screens/controls/rounded_icon_provider.h"

#include <QPainter>
#include <QPainterPath>

RoundedIconProvider::RoundedIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage RoundedIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // id: appicon/<radius>/<size> in logical pixels; requestedSize carries the
    // device pixel ratio.
    const QStringList parts = id.split(QLatin1Char('/'));
    const int logicalRadius = parts.value(1).toInt();
    // A missing or unreadable size becomes 1, which keeps the division below from dividing by
    // zero; a missing radius becomes 0, giving square corners.
    const int logicalSize = std::max(1, parts.value(2).toInt());
    const int side = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : logicalSize;
    // For appicon/12/48 requested at 96x96, side is 96 and the radius 12 * 96 / 48 = 24.
    const double radius = double(logicalRadius) * side / logicalSize;

    static const QImage source(QStringLiteral(":/assets/branding/tavrimail-icon.png"));
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, side, side), source);
    painter.end();
    if (size) *size = result.size();
    return result;
}
