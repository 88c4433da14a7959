/*
 * Holds the state of one open preview and lets its caller wait until it is closed. showText() and
 * showImage() both go through show(), which ends the earlier preview, fills the fields, emits
 * changed() and awaits a future. close() empties the fields and finishes the promise behind that
 * future.
 */
#include "screens/reader/attachment_previews.h"

#include "attachments/open_attachment.h"
#include "screens/reader/attachment_image_provider.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace {
// Not owned here: setInstance() must run before the QML engine calls create(), which keeps
// ownership in C++ so that the engine does not delete the object.
AttachmentPreviews *g_instance = nullptr;
}

AttachmentPreviews::AttachmentPreviews(SharedImageStore images, QObject *parent)
    : QObject(parent), m_images(std::move(images))
{
}

AttachmentPreviews::~AttachmentPreviews()
{
    // Gives the image token back to the shared store and ends the wait of a pending show().
    close();
    if (g_instance == this) g_instance = nullptr;
}

AttachmentPreviews *AttachmentPreviews::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void AttachmentPreviews::setInstance(AttachmentPreviews *previews) { g_instance = previews; }

QString AttachmentPreviews::imageSource() const
{
    return m_imageToken.isEmpty() ? QString() : AttachmentImageUrls::full(m_imageToken);
}

QCoro::Task<> AttachmentPreviews::showText(MailAttachment attachment)
{
    QString text = decodeAttachmentText(attachment);
    co_await show(QStringLiteral("text"), std::move(attachment), std::move(text));
}

QCoro::Task<> AttachmentPreviews::showImage(MailAttachment attachment)
{
    co_await show(QStringLiteral("image"), std::move(attachment), {});
}

QCoro::Task<> AttachmentPreviews::show(QString kind, MailAttachment attachment, QString text)
{
    close();
    m_kind = std::move(kind);
    m_text = std::move(text);
    // Unreadable bytes still open the dialog, but with an empty imageSource.
    if (m_kind == QLatin1String("image") && m_images && AttachmentImages::looksReadable(attachment.bytes))
        m_imageToken = m_images->add(attachment.bytes);
    m_attachment = std::move(attachment);
    auto closed = std::make_shared<QPromise<void>>();
    closed->start();
    // Taken before changed() is emitted, so the wait also ends if a slot closes the preview at
    // once.
    QFuture<void> done = closed->future();
    m_closed = closed;
    ++m_serial;
    emit changed();
    co_await done;
}

void AttachmentPreviews::download()
{
    if (m_kind.isEmpty() || !m_save) return;
    m_save(m_attachment);
}

void AttachmentPreviews::close()
{
    // The promise doubles as the mark of an open preview. It is moved out first, so a nested or
    // repeated close() returns here.
    if (!m_closed) return;
    auto closed = std::move(m_closed);
    m_closed.reset();
    m_kind.clear();
    m_text.clear();
    if (!m_imageToken.isEmpty() && m_images) m_images->remove(m_imageToken);
    m_imageToken.clear();
    m_attachment = MailAttachment();
    emit changed();
    closed->finish();
}

void AttachmentPreviews::closePreview(int serial)
{
    // A late call for preview 2 is ignored once preview 3 is showing.
    if (serial == m_serial) close();
}

void AttachmentPreviews::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}
