#pragma once

// Deterministic, seeded generator of realistic raw mail for tests and
// benchmarks: plain text, marketing HTML in multipart/alternative,
// quoted-printable and base64 bodies, attachments (pdf/png/txt), Portuguese
// text in UTF-8 and Latin-1, encoded-word subjects and replies with quoted
// history. The same seed always yields the same bytes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

enum class CorpusMailKind {
    plainText,          // text/plain, 8bit UTF-8
    latin1Plain,        // text/plain; charset=ISO-8859-1, 8bit Latin-1
    marketingHtml,      // multipart/alternative, quoted-printable plain + HTML with tables and tracking links
    htmlOnlyBase64,     // text/html only, base64 body
    withAttachments,    // multipart/mixed: text body + pdf, png and txt attachments
    reply,              // reply with quoted history, encoded-word subject
};

struct CorpusMail {
    CorpusMailKind kind = CorpusMailKind::plainText;
    QByteArray wire;  // the message as a server sends it: CRLF line ends

    // The octet-text form the client keeps (one char per octet, "\n" line ends).
    QString octetText() const;
};

// Converts wire bytes to octet text: Latin-1 mapping, CRLF → LF.
QString mailOctetText(const QByteArray &wire);

// One message of the given kind. The seed chooses names, texts and sizes.
CorpusMail generateCorpusMail(CorpusMailKind kind, std::uint32_t seed);

// count messages cycling through every kind (deterministic for a seed).
QList<CorpusMail> generateMailCorpus(int count, std::uint32_t seed = 1);

// A message whose wire form is about targetOctets long (within a few percent
// for targets above ~2,000 octets), grown with realistic body text and, for
// kinds with attachments, attachment content.
CorpusMail generateCorpusMailOfSize(CorpusMailKind kind, qsizetype targetOctets, std::uint32_t seed);

// count messages of about targetOctets each, cycling through every kind.
QList<CorpusMail> generateMailCorpusOfSize(int count, qsizetype targetOctets, std::uint32_t seed = 1);
