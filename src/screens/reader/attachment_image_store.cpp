/*
 * Keeps image bytes in a mutex-guarded hash under counter tokens; the two URL builders only format
 * a token into an address.
 */
#include "screens/reader/attachment_image_store.h"

#include <QMutexLocker>

QString AttachmentImageStore::add(QByteArray bytes)
{
    QMutexLocker lock(&m_lock);
    // Counting up before use makes the first token "1". Removed tokens are not handed out again,
    // so an old address finds nothing.
    const QString token = QString::number(++m_next);
    m_bytes.insert(token, std::move(bytes));
    return token;
}

void AttachmentImageStore::remove(const QString &token)
{
    QMutexLocker lock(&m_lock);
    m_bytes.remove(token);
}

std::optional<QByteArray> AttachmentImageStore::bytes(const QString &token) const
{
    QMutexLocker lock(&m_lock);
    const auto found = m_bytes.constFind(token);
    if (found == m_bytes.constEnd()) return std::nullopt;
    // The copy shares its data by reference count, so it stays valid after remove() drops the
    // entry.
    return *found;
}

qsizetype AttachmentImageStore::size() const
{
    QMutexLocker lock(&m_lock);
    return m_bytes.size();
}

QString AttachmentImageUrls::thumbnail(const QString &token)
{
    return QStringLiteral("image://%1/thumb/%2").arg(providerId, token);
}

QString AttachmentImageUrls::full(const QString &token)
{
    return QStringLiteral("image://%1/full/%2").arg(providerId, token);
}
