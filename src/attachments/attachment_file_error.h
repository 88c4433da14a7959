#pragma once

#include <QString>

#include <exception>

// A file operation on an attachment failed. `message` is what the user sees
// after "Falha ao baixar ...: " or "Falha ao abrir anexo: ".
class AttachmentFileError : public std::exception {
public:
    explicit AttachmentFileError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
