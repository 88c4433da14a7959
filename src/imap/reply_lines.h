#pragma once

#include <QByteArray>
#include <QStringList>

// A saved server reply cut into lines the way the IMAP session cuts the
// stream: octets as Latin-1, lines ending at LF, CR LF or a lone CR, the
// terminators removed; a final line without terminator is still a line.
QStringList imapReplyLinesFromBytes(const QByteArray &bytes);
