// Every image type the reader previews decodes, as thumbnail and as preview;
// bytes that are no image give nothing (the views fall back).

#include "records/mail_records.h"
#include "screens/reader/attachment_image_provider.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// Encodes a plain one-coloured image and returns the bytes of the file. If Qt has no writer for
// the format, the expectation fails here with the writer's own message, which keeps a failed
// encode apart from a failed decode.
QByteArray written(const QByteArray &format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x1F, 0x6F, 0x68));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format.constData() << ": " << writer.errorString().toStdString();
    return bytes;
}

// Qt has no GIF writer: a 1 × 1 GIF89a, byte by byte.
const QByteArray tinyGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

TEST(AttachmentImages, EveryPreviewedTypeDecodes)
{
    const QList<std::pair<QString, QByteArray>> samples = {
        {"image/png", written("png", {400, 300})},   {"image/jpeg", written("jpeg", {400, 300})},
        {"image/jpg", written("jpg", {64, 64})},     {"image/webp", written("webp", {400, 300})},
        {"image/bmp", written("bmp", {64, 32})},     {"image/gif", tinyGif},
    };
    // Collects the types the loop went through, so the check at the end can notice one missing
    // from the samples.
    QStringList covered;
    for (const auto &[type, bytes] : samples) {
        MailAttachment a;
        a.mimeType = type;
        a.bytes = bytes;
        ASSERT_TRUE(a.canPreviewImage()) << type.toStdString();
        covered.append(type);
        const QImage thumbnail = AttachmentImages::decodeThumbnail(bytes);
        ASSERT_FALSE(thumbnail.isNull()) << type.toStdString();
        EXPECT_LE(thumbnail.width(), AttachmentImages::thumbnailDecodeWidth) << type.toStdString();
        // A thumbnail is cropped to a square whatever the shape of its source, so this holds for
        // the 400 × 300 samples as well as for the 1 × 1 GIF.
        EXPECT_EQ(thumbnail.width(), thumbnail.height()) << type.toStdString();
        EXPECT_FALSE(AttachmentImages::decodePreview(bytes).isNull()) << type.toStdString();
    }
    // Every type that canPreviewImage accepts is in the table.
    for (const char *type : {"image/jpeg", "image/jpg", "image/png", "image/gif", "image/webp", "image/bmp"})
        EXPECT_TRUE(covered.contains(QString::fromLatin1(type))) << type;
}

// The corner pixel must be fully transparent, since rounding cuts it away, while the pixel at the
// centre of the 80 × 80 square stays opaque.
TEST(AttachmentImages, AThumbnailIsDecodedAt160WideWithRoundedCorners)
{
    const QImage thumbnail = AttachmentImages::decodeThumbnail(written("png", {800, 400}));
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.width(), 80);  // 160 × 80 cropped to its centre square
    EXPECT_EQ(qAlpha(thumbnail.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(thumbnail.pixel(40, 40)), 255);
}

// The inputs fail at different depths: no bytes, plain text, a real PNG cut off, and a PNG
// signature with garbage after it. The cut at 30 bytes falls inside the 33 that the signature and
// header chunk take, so those first bytes look right but no picture follows.
TEST(AttachmentImages, BytesThatAreNoImageGiveNothing)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not an image at all"),
                                    written("png", {10, 10}).left(30), QByteArray("\x89PNG\r\n\x1a\n garbage")}) {
        EXPECT_TRUE(AttachmentImages::decodeThumbnail(bytes).isNull());
        EXPECT_TRUE(AttachmentImages::decodePreview(bytes).isNull());
    }
}

} // namespace
