#pragma once

// Small helpers shared by the attachment tests: temporary directories, file
// contents, and attachment records.

#include "records/mail_records.h"
#include "support/qt_gtest_printers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

inline MailAttachment attachmentNamed(const QString &fileName, const QByteArray &bytes = "conteudo",
                                      const QString &mimeType = QStringLiteral("application/octet-stream"))
{
    MailAttachment attachment;
    attachment.fileName = fileName;
    attachment.bytes = bytes;
    attachment.mimeType = mimeType;
    return attachment;
}

inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Every entry of a directory, hidden ones included.
inline QStringList entriesOf(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

// Makes writes beyond `bytes` fail (EFBIG) for the whole process while it
// lives: a way to break a write half-way that works even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

#include "attachments/attachment_file_error.h"

#include <QCoro/QCoroTask>

#include <optional>

// QCoro::waitFor (behind runTask) never returns when the task throws, so
// tests of failures await through this wrapper: the value, or the error text.
template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::optional<QString> error;
};

template <typename T>
QCoro::Task<TaskOutcome<T>> catchingFileErrors(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return TaskOutcome<T>{std::move(value), std::nullopt};
    } catch (const AttachmentFileError &error) {
        co_return TaskOutcome<T>{std::nullopt, error.message()};
    }
}
