#pragma once

// The bytes of attachment images that the views show, under opaque tokens:
// QML asks for "image://attachment/thumb/<token>" or ".../full/<token>" and
// never sees a file name or anything else from the mail in the address.
// Shared between the UI thread (which registers) and the decoding threads.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class AttachmentImageStore {
public:
    QString add(QByteArray bytes);
    void remove(const QString &token);
    std::optional<QByteArray> bytes(const QString &token) const;
    qsizetype size() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QByteArray> m_bytes;
    quint64 m_next = 0;
};

using SharedImageStore = std::shared_ptr<AttachmentImageStore>;

namespace AttachmentImageUrls {
inline const QString providerId = QStringLiteral("attachment");
QString thumbnail(const QString &token);
QString full(const QString &token);
} // namespace AttachmentImageUrls
