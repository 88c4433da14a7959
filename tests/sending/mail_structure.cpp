/*
 * The two helpers chain: one drains a message reader into a byte array, the other pipes such bytes
 * through a Python script and parses the JSON it prints. On failure both record a test failure and
 * still return.
 */
#include "mail_structure.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

QJsonObject describeRawMessage(const QByteArray &raw)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVRI_SOURCE_DIR "/scripts/mail_structure.py")});
    python.write(raw);
    // Closing the channel gives the script its end of input; a script reading to the end would
    // otherwise wait until the timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "mail_structure.py failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QByteArray renderMessage(const OutgoingMimeMessage &message)
{
    OutgoingMessageReader reader(message);
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const qint64 got = reader.read(buffer, sizeof buffer);
        if (got < 0) {
            ADD_FAILURE() << "the message could not be read";
            return all;
        }
        if (got == 0)
            return all;
        all.append(buffer, got);
    }
}
