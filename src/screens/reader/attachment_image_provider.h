#pragma once

// Decodes attachment images for the views off the UI thread: thumbnails
// ("thumb/<token>") decoded at 160 pixels wide, cropped square and rounded,
// and whole images ("full/<token>") for the preview, at most 4096 pixels on
// their longer side. Bytes that do not decode end in an error, which the
// views answer with the file-type tile or the preview's message.

#include "screens/reader/attachment_image_store.h"

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QThreadPool>

class AttachmentImageProvider : public QQuickAsyncImageProvider {
public:
    explicit AttachmentImageProvider(SharedImageStore store);
    ~AttachmentImageProvider() override;
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    SharedImageStore m_store;
    QThreadPool m_pool;
};

namespace AttachmentImages {
constexpr int thumbnailDecodeWidth = 160;
constexpr int thumbnailSide = 58;
constexpr int thumbnailRadius = 8;
constexpr int previewMaxSide = 4096;

// Whether the bytes start like an image of a readable format (reads the
// header only).
bool looksReadable(const QByteArray &bytes);
// Null when the bytes are not an image of a readable format.
QImage decodeThumbnail(const QByteArray &bytes);
QImage decodePreview(const QByteArray &bytes);
} // namespace AttachmentImages
