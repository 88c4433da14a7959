// tavrimail-tool inspect FILE...: what the MIME decoders make of raw messages.
#include "command_registry.h"

#include "mime/message_report.h"

#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>

namespace {

// A file that cannot be read is reported and skipped, and the rest are still decoded. One bad file
// among three therefore gives two JSON objects and status 1; status 2 is kept for a call without
// paths.
int inspectFiles(const QStringList &paths)
{
    QTextStream err(stderr);
    if (paths.isEmpty()) {
        err << "usage: tavrimail-tool inspect FILE...\n";
        return 2;
    }
    // One file: an indented object; several: one compact object per line.
    const auto format = paths.size() == 1 ? QJsonDocument::Indented : QJsonDocument::Compact;
    int status = 0;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "tavrimail-tool inspect: " << path << ": " << file.errorString() << "\n";
            err.flush();
            status = 1;
            continue;
        }
        QByteArray bytes = file.readAll();
        // readAll returns whatever it got and signals no failure itself, so the error state is
        // what tells a failed read from an empty file.
        if (file.error() != QFileDevice::NoError) {
            err << "tavrimail-tool inspect: " << path << ": " << file.errorString() << "\n";
            err.flush();
            status = 1;
            continue;
        }
        const QString raw = mailOctetTextFromBytes(bytes);
        // Releases the bytes before decoding, so they are not held in memory beside the text.
        bytes.clear();
        QByteArray json = QJsonDocument(inspectMailMessage(raw)).toJson(format);
        // Indented output already ends in a newline and compact output does not; the test leaves
        // exactly one in both cases.
        if (!json.endsWith('\n'))
            json.append('\n');
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    }
    std::fflush(stdout);
    return status;
}

const ToolCommandRegistration registration{
    QStringLiteral("inspect"),
    QStringLiteral("inspect FILE...      decode raw messages; one JSON object per file (one per line for several)"),
    inspectFiles};

} // namespace
