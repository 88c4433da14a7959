/*
 * Decodes attachment bytes on a small thread pool and delivers them to QML as images. A request
 * fetches its bytes from the store first, then queues a job that decodes them and hands the result
 * to the response. Missing bytes and failed decodes both arrive there as a null image, which
 * becomes an error text.
 */
#include "screens/reader/attachment_image_provider.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>

namespace {

// A limit of 0 means no limit, and pictures are only ever shrunk. The target bounds the width
// alone, the maximum side bounds the longer edge.
QImage readImage(const QByteArray &bytes, int targetWidth, int maxSide)
{
    QByteArray data = bytes;  // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        QSize scaled = size;
        // The product is widened to 64 bits because height times target can exceed an int. A flat
        // 5000 by 10 strip with a target of 200 would come to height 0, so it is raised to 1.
        if (targetWidth > 0 && size.width() > targetWidth)
            scaled = QSize(targetWidth, std::max(1, int(qint64(size.height()) * targetWidth / size.width())));
        if (maxSide > 0 && std::max(scaled.width(), scaled.height()) > maxSide)
            scaled = scaled.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        // Has to be set before reading, so that formats able to decode at a reduced size need not
        // build the full picture.
        if (scaled != size) reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // The size above is the stored one, before the orientation is applied. A 3000 by 4000 picture
    // with a target of 200 is read as 200 by 266, turns into 266 by 200 when rotated a quarter,
    // and is brought back to width 200 here.
    if (targetWidth > 0 && image.width() > targetWidth)
        image = image.scaledToWidth(targetWidth, Qt::SmoothTransformation);
    return image;
}

class DecodedImageResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    void finish(QImage image)
    {
        // Image and error are stored before the signal is queued, so whoever reacts to it finds
        // both in place.
        m_image = std::move(image);
        if (m_image.isNull()) m_error = QStringLiteral("Imagem ilegível");
        // Reported from the response's own thread once its receiver is
        // connected: a decode that ends at once must not finish unheard.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }

private:
    QImage m_image;
    QString m_error;
};

class DecodeJob : public QRunnable {
public:
    DecodeJob(DecodedImageResponse *response, std::optional<QByteArray> bytes, bool thumbnail)
        : m_response(response), m_bytes(std::move(bytes)), m_thumbnail(thumbnail)
    {
    }
    void run() override
    {
        QImage image;
        if (m_bytes)
            image = m_thumbnail ? AttachmentImages::decodeThumbnail(*m_bytes) : AttachmentImages::decodePreview(*m_bytes);
        // The last use of the response in this job: once it has reported, its receiver may dispose
        // of it.
        m_response->finish(std::move(image));
    }

private:
    DecodedImageResponse *m_response;
    std::optional<QByteArray> m_bytes;
    bool m_thumbnail;
};

} // namespace

QImage AttachmentImages::decodeThumbnail(const QByteArray &bytes)
{
    const QImage decoded = readImage(bytes, thumbnailDecodeWidth, 0);
    if (decoded.isNull()) return {};
    // Cropped to fill a square, corners rounded in the same proportion as the
    // 58-pixel tile's 8.
    const int side = std::min(decoded.width(), decoded.height());
    // A 200 by 120 picture gives a side of 120 and a crop starting at x = 40, cutting equal strips
    // from left and right.
    const QRect crop((decoded.width() - side) / 2, (decoded.height() - side) / 2, side, side);
    QImage rounded(side, side, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    const double radius = double(side) * thumbnailRadius / thumbnailSide;
    path.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(path);
    painter.drawImage(QPoint(0, 0), decoded, crop);
    // Painting ends before the image is returned, as an active painter still refers to it.
    painter.end();
    return rounded;
}

bool AttachmentImages::looksReadable(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Checks whether a decoder recognises the data, without decoding the pixels, so a later decode
    // can still fail.
    return QImageReader(&buffer).canRead();
}

QImage AttachmentImages::decodePreview(const QByteArray &bytes) { return readImage(bytes, 0, previewMaxSide); }

AttachmentImageProvider::AttachmentImageProvider(SharedImageStore store) : m_store(std::move(store))
{
    m_pool.setMaxThreadCount(2);
}

AttachmentImageProvider::~AttachmentImageProvider() { m_pool.waitForDone(); }

QQuickImageResponse *AttachmentImageProvider::requestImageResponse(const QString &id, const QSize &)
{
    auto *response = new DecodedImageResponse;
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    // Without a slash the position is -1, which makes the whole id the kind and leaves the token
    // empty. A kind other than "thumb" is decoded as a preview.
    const QString kind = id.left(slash);
    const QString token = slash < 0 ? QString() : id.mid(slash + 1);
    std::optional<QByteArray> bytes = m_store ? m_store->bytes(token) : std::nullopt;
    m_pool.start(new DecodeJob(response, std::move(bytes), kind == QLatin1String("thumb")));
    return response;
}
