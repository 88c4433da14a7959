#pragma once

// Reads a raw message with Python's e-mail package (scripts/mail_structure.py),
// an independent parser, and answers its description as JSON.

#include "sending/outgoing_message.h"

#include <QByteArray>
#include <QJsonObject>

QJsonObject describeRawMessage(const QByteArray &raw);

// The whole byte stream of a built message; attachments are read now.
QByteArray renderMessage(const OutgoingMimeMessage &message);
