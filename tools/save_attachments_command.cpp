// tavrimail-tool save-attachments FILE --to DIR
//
// Extracts the attachments of a raw message file and saves them into DIR
// exactly as the application does (safe, unique names; exclusive, atomic
// writes). Prints the written paths as a JSON array; on the first failure the
// error goes to stderr and the exit status is 1 (files written before it stay
// and are still listed).

#include "command_registry.h"

#include "attachments/attachment_file_error.h"
#include "attachments/attachment_files.h"
#include "mime/attachment_discovery.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

int saveAttachments(const QStringList &args)
{
    QTextStream err(stderr);
    const qsizetype toIndex = args.indexOf(QStringLiteral("--to"));
    if (args.size() != 3 || toIndex < 0 || toIndex == args.size() - 1) {
        err << "usage: tavrimail-tool save-attachments FILE --to DIR\n";
        return 2;
    }
    const QString directory = args.at(toIndex + 1);
    const QString path = args.at(toIndex == 0 ? 2 : 0);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "save-attachments: cannot read " << path << ": " << file.errorString() << "\n";
        return 1;
    }
    // Octet text with LF line ends, as messages are kept after fetching.
    const QString raw = QString::fromLatin1(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QJsonArray written;
    int status = 0;
    for (const MailAttachment &attachment : extractMailAttachments(raw)) {
        try {
            written.append(writeAttachmentFileBlocking(directory, attachment));
        } catch (const AttachmentFileError &error) {
            err << "save-attachments: " << attachment.fileName << ": " << error.message() << "\n";
            status = 1;
            break;
        }
    }
    const QByteArray out = QJsonDocument(written).toJson(QJsonDocument::Indented);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return status;
}

const ToolCommandRegistration registration{
    QStringLiteral("save-attachments"),
    QStringLiteral("save-attachments FILE --to DIR         save the attachments of a raw message file (JSON list of paths)"),
    saveAttachments};

} // namespace
