#pragma once

// Writing attachments to disk: unique names, exclusive atomic writes, the
// download directory and the private directory for temporary copies.

#include "records/mail_records.h"

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QString>

#include <functional>

// A safe name that no entry of `directory` has yet: report.pdf, then
// report-1.pdf, report-2.pdf... (a dangling link counts as taken). Throws
// AttachmentFileError when the existence test itself fails.
QString uniqueAttachmentFileName(const QString &directory, const QString &name);

// Writes the attachment's bytes into `directory` (created with its parents)
// under uniqueAttachmentFileName and returns the path written. The bytes go
// to "<target>.<microseconds>.part", are flushed to disk and only then moved
// to the target, and the move never replaces an existing file: a save that
// races another for the same name takes the next free name instead. On any
// failure neither the target nor the ".part" file is left, and
// AttachmentFileError is thrown with the file system's error.
//
// Blocking; the UI uses writeAttachmentFile below.
QString writeAttachmentFileBlocking(const QString &directory, const MailAttachment &attachment);

// writeAttachmentFileBlocking on a worker thread, awaited.
QCoro::Task<QString> writeAttachmentFile(QString directory, MailAttachment attachment);

// Where downloads go: the Downloads directory when the platform has one, else
// the documents directory; created when missing. Tests inject the lookup.
using StandardLocationLookup = std::function<QString(QStandardPaths::StandardLocation)>;
QCoro::Task<QString> attachmentDownloadDirectory(
    StandardLocationLookup writableLocation = &QStandardPaths::writableLocation);

// The directory for the copies handed to other applications: a directory of
// our own under `temporaryBase`, readable by the owner only (0700), never a
// directory someone else made or could change. Throws AttachmentFileError.
QString privateTemporaryDirectoryBlocking(const QString &temporaryBase);
QCoro::Task<QString> privateTemporaryDirectory(QString temporaryBase);
