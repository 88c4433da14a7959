/*
 * Turns a draft into an ordered list of message segments and streams them as bytes on demand.
 * buildOutgoingMessage writes headers and body text at once but records attachments only as paths;
 * OutgoingMessageReader opens and base64-encodes each file when its turn comes. The builder puts
 * addresses into the headers as they are, so outgoingMessageProblems has to have returned an empty
 * list beforehand. Subjects and file names need no such check, since they are encoded here
 * whenever they are not plain ASCII.
 */
#include "outgoing_message.h"

#include "attachments/safe_file_names.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// Software name written into every message we build.
const QByteArray mailerName = QByteArrayLiteral("TAVRIMAIL");

// RFC 2047 says a line holding encoded words stays within 76 characters;
// 39 octets of UTF-8 make a 64-character word, which leaves room for
// "Subject: " on the first line.
constexpr qsizetype maxOctetsPerEncodedWord = 39;

// Base64 lines of 76 characters carry 57 octets; reading files in multiples
// of that keeps every line but the last one full.
constexpr qint64 base64FileChunk = 57 * 1024;

// Decides by Unicode category. Controls cover CR, LF and NUL; the format category covers invisible
// characters such as zero-width joiners and direction marks, which could make an address look
// different from what it is.
bool isPrintableCodePoint(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

bool isPrintableText(const QString &text)
{
    // Goes by code points, not UTF-16 units: a character outside the basic plane is stored as two
    // surrogates, and each half alone would be refused.
    const QList<uint> codePoints = text.toUcs4();
    for (uint codePoint : codePoints) {
        if (!isPrintableCodePoint(codePoint))
            return false;
    }
    return true;
}

// Accepts space to tilde only, so tabs, line breaks and all non-ASCII text fail. The subject and
// file name encoders use this to choose between the literal and the encoded form, and rely on it
// when they call toLatin1.
bool isPlainHeaderText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

QString withLineBreaksAsSpaces(const QString &text)
{
    // The CRLF pair comes first in the pattern so that it turns into one space, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QString result = text;
    return result.replace(lineBreak, QStringLiteral(" "));
}

QByteArray rfc5322Date(const QDateTime &date)
{
    const int offsetMinutes = date.offsetFromUtc() / 60;
    // The sign is written separately, so hours and minutes are split from the absolute value: -210
    // minutes becomes -0330. UTC gives +0000. The C locale keeps day and month names English
    // whatever the user's language.
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           (offsetMinutes < 0 ? '-' : '+') +
           QByteArray::number(magnitude / 60).rightJustified(2, '0') +
           QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

// Joins the addresses with ", ", moving to a continuation line before a line
// would grow past 78 characters.
QByteArray foldedAddressList(const QByteArray &headerName, const QStringList &addresses)
{
    QByteArray result;
    // Counts the header name plus the colon and space, so "To" starts at 4. Lengths are in UTF-8
    // octets, not characters.
    qsizetype lineLength = headerName.size() + 2;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray address = addresses[i].toUtf8();
        if (i > 0) {
            result += ',';
            ++lineLength;
            // The 1 is the space that follows the comma. With 45 octets on the line, a 33-octet
            // address would reach 79 and moves to the next line. The space is written either way,
            // as it also marks a continuation line. An address is never split, so a very long one
            // simply gets a line of its own.
            if (lineLength + 1 + address.size() > 78) {
                result += crlf;
                lineLength = 0;
            }
            result += ' ';
            ++lineLength;
        }
        result += address;
        lineLength += address.size();
    }
    return result;
}

// Gives "=2E" for a dot. filenameParameter reuses the two digits and swaps the equals sign for a
// percent sign.
QByteArray hexEscape(unsigned char octet)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray escaped(3, '=');
    escaped[1] = digits[octet >> 4];
    escaped[2] = digits[octet & 0xf];
    return escaped;
}

// Encodes one line, passed without its line break, and ends it with CRLF; an empty line gives just
// CRLF. It works on octets, so a UTF-8 character may be divided between two output lines, which
// decoding undoes.
QByteArray quotedPrintableLine(const QByteArray &line)
{
    QByteArray out;
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto octet = static_cast<unsigned char>(line[i]);
        const bool lastOfLine = i == line.size() - 1;
        QByteArray piece;
        if ((octet == ' ' || octet == '\t') && lastOfLine)
            piece = hexEscape(octet);  // trailing blanks would be stripped in transit
        else if (octet == '.' && lineLength == 0)
            piece = hexEscape(octet);  // a leading dot has a meaning of its own in SMTP
        else if ((octet >= 33 && octet <= 126 && octet != '=') || octet == ' ' || octet == '\t')
            piece = QByteArray(1, static_cast<char>(octet));
        else
            piece = hexEscape(octet);
        // Content stops at 75 characters to leave room for the "=" of a soft break, 76 being the
        // quoted-printable limit. Whole pieces move to the next line, so an escape such as "=C3"
        // is never cut apart.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
            // The dot was judged while it stood mid-line; after the soft break it comes first and
            // needs the escape after all.
            if (piece == ".")
                piece = hexEscape('.');
        }
        out += piece;
        lineLength += piece.size();
    }
    out += crlf;
    return out;
}

// Padding can appear at the end of the encoded data, so when a file is encoded in several calls,
// each call but the last needs a multiple of 57 octets. For example, 60 octets become 80
// characters, on lines of 76 and 4. Empty input gives empty output.
QByteArray base64Lines(const QByteArray &raw)
{
    const QByteArray encoded = raw.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        out += encoded.mid(at, 76);
        out += crlf;
    }
    return out;
}

bool isRfc2231AttributeChar(unsigned char octet)
{
    if ((octet >= 'A' && octet <= 'Z') || (octet >= 'a' && octet <= 'z') || (octet >= '0' && octet <= '9'))
        return true;
    // The asterisk, apostrophe and percent sign are left out because they have a syntactic role in
    // the extended form, so they get percent-encoded.
    return QByteArrayView("!#$&+-.^_`|~").contains(static_cast<char>(octet));
}

// filename="..." for plain names; the RFC 2231 extended form for anything else,
// which percent-encodes line breaks and controls so they cannot end the header.
// A plain name holding "=?" goes the extended way too: readers (ours among
// them, for the copy in Enviados) decode encoded words in quoted names.
QByteArray filenameParameter(const QString &fileName)
{
    if (isPlainHeaderText(fileName) && !fileName.contains(QLatin1String("=?"))) {
        QByteArray quoted = fileName.toLatin1();
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return "filename=\"" + quoted + '"';
    }
    // The two apostrophes enclose an empty language tag. A file named "é.txt" ends up as
    // filename*=utf-8''%C3%A9.txt.
    QByteArray encoded = "filename*=utf-8''";
    for (char c : fileName.toUtf8()) {
        const auto octet = static_cast<unsigned char>(c);
        if (isRfc2231AttributeChar(octet))
            encoded += c;
        else
            encoded += '%' + hexEscape(octet).mid(1);
    }
    return encoded;
}

QByteArray randomBoundary()
{
    QByteArray random(16, Qt::Uninitialized);
    // Four 32-bit values fill the 16 octets, which become 32 hex digits. With the 12-character
    // prefix the boundary has 44 characters, within MIME's limit of 70.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), 4);
    // "=_" can appear in neither quoted-printable nor base64 text.
    return "=_tavrimail_" + random.toHex();
}

} // namespace

bool isTransmittableAddress(const QString &address)
{
    // SMTP takes a path of at most 256 octets, brackets included; a longer
    // address would also make a header line past the 998 octets a message
    // line may have.
    constexpr qsizetype longestAddressOctets = 254;
    // Needs exactly one "@" with text on both sides; the rest of the address syntax is not
    // examined. The printable check matters because the address goes raw into a header, where a
    // line break would start a new one. Length is measured in UTF-8 octets, since an accented
    // letter takes more than one.
    const QStringList parts = address.split(QLatin1Char('@'));
    return parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty() && isPrintableText(address)
           && address.toUtf8().size() <= longestAddressOctets;
}

// Collects every problem instead of stopping at the first; an empty list means the addresses
// passed. A bad sender adds two entries.
QStringList outgoingMessageProblems(const QString &from, const QStringList &recipients)
{
    QStringList problems;
    if (!isTransmittableAddress(from)) {
        problems << QStringLiteral("Envelope mail address is invalid.  ") + from;
        problems << QStringLiteral("The from address is invalid.  ( <") + from + QStringLiteral(">)");
    }
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QString &recipient = recipients[i];
        // An empty address has no text to quote, so the message gives its position, counted from
        // 1.
        if (recipient.isEmpty())
            problems << QStringLiteral("A recipient address is null or empty.  (pos: %1).").arg(i + 1);
        else if (!isTransmittableAddress(recipient))
            problems << QStringLiteral("A recipient address is invalid.  ( <") + recipient + QStringLiteral(">).");
    }
    if (recipients.isEmpty())
        problems << QStringLiteral("Mail does not have any recipients.");
    return problems;
}

QString subjectForSending(const QString &subject)
{
    // Breaks turn into spaces before trimming, so a subject made only of blanks and line breaks
    // also ends up as the placeholder.
    const QString cleaned = withLineBreaksAsSpaces(subject).trimmed();
    return cleaned.isEmpty() ? QStringLiteral("(sem assunto)") : cleaned;
}

QString attachmentMimeType(const QString &fileName)
{
    static const QMimeDatabase database;
    // Qt 6.4's extension matcher reads past its data on a name with a run of
    // NUL characters; no name on disk holds one, so they are left out.
    QString name = fileName;
    name.remove(QChar(u'\0'));
    // Matches on the name alone, so the file is not opened and need not exist.
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

QByteArray encodeSubjectHeaderValue(const QString &subject)
{
    constexpr qsizetype headerNameLength = 9;  // "Subject: "
    // Text holding "=?" is encoded even when plain, because a reader could take it for an encoded
    // word. With 9 characters for the header name, up to 69 plain characters go out literally;
    // longer subjects are encoded, which also folds them.
    if (isPlainHeaderText(subject) && !subject.contains(QStringLiteral("=?")) &&
        headerNameLength + subject.size() <= 78)
        return subject.toLatin1();

    QList<QByteArray> chunks{QByteArray()};
    for (uint codePoint : subject.toUcs4()) {
        const char32_t asChar = codePoint;
        const QByteArray octets = QString::fromUcs4(&asChar, 1).toUtf8();
        // Chunks break only between code points, so each encoded word decodes by itself. Nineteen
        // "é" make 38 octets; a twentieth would make 40 and opens a new chunk.
        if (chunks.last().size() + octets.size() > maxOctetsPerEncodedWord)
            chunks.append(QByteArray());
        chunks.last() += octets;
    }
    QByteArray value;
    for (const QByteArray &chunk : chunks) {
        // Decoders drop the whitespace between adjacent encoded words, so this fold adds no space
        // to the subject.
        if (!value.isEmpty())
            value += "\r\n ";
        value += "=?utf-8?B?" + chunk.toBase64() + "?=";
    }
    return value;
}

QByteArray quotedPrintableText(const QString &text)
{
    QString normalized = text;
    // CRLF is reduced before lone CRs are, otherwise each pair would count as two line breaks.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    // "a\n" splits into "a" and an empty string, which would add a blank line. Only one is
    // removed, so intended blank lines stay, and the size check lets an empty body keep its single
    // empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();  // the text already ended with a line break
    QByteArray out;
    for (const QString &line : lines)
        out += quotedPrintableLine(line.toUtf8());
    return out;
}

// Without attachments the result is one segment. Otherwise there is one for headers and text, two
// per attachment and a closing one, so two attachments make six. Their order is the byte order of
// the message. An empty boundary asks for a random one; a given boundary makes the output
// repeatable.
OutgoingMimeMessage buildOutgoingMessage(const OutgoingMailDraft &draft, const QString &from,
                                         const QDateTime &date, const QByteArray &boundary)
{
    OutgoingMimeMessage message;
    message.envelopeFrom = from;
    message.envelopeRecipients = draft.recipients;

    QByteArray headers;
    headers += "Date: " + rfc5322Date(date) + crlf;
    headers += "From: " + from.toUtf8() + crlf;
    headers += "To: " + foldedAddressList("To", draft.recipients) + crlf;
    headers += "Subject: " + encodeSubjectHeaderValue(subjectForSending(draft.subject)) + crlf;
    headers += "MIME-Version: 1.0" + crlf;
    headers += "X-Mailer: " + mailerName + crlf;

    const QByteArray textHeaders = "Content-Type: text/plain; charset=utf-8" + crlf +
                                   "Content-Transfer-Encoding: quoted-printable" + crlf;
    const QByteArray text = quotedPrintableText(draft.body);

    if (draft.attachmentPaths.isEmpty()) {
        message.segments.append({headers + textHeaders + crlf + text, {}});
        return message;
    }

    const QByteArray separator = boundary.isEmpty() ? randomBoundary() : boundary;
    // In MIME the line break before a delimiter belongs to the delimiter, so the part above keeps
    // its own final CRLF.
    const QByteArray delimiter = crlf + "--" + separator + crlf;
    // The quotes are required because the generated boundary contains "=", which an unquoted
    // parameter value may not hold.
    headers += "Content-Type: multipart/mixed;" + crlf + " boundary=\"" + separator + '"' + crlf;
    // The first delimiter gets no extra leading CRLF: the blank line that ends the headers already
    // puts it at the start of a line.
    message.segments.append({headers + crlf + "--" + separator + crlf + textHeaders + crlf + text, {}});
    for (const QString &path : draft.attachmentPaths) {
        const QString fileName = fileNameFromPath(path);
        QByteArray partHeaders = delimiter;
        partHeaders += "Content-Type: " + attachmentMimeType(fileName).toLatin1() + crlf;
        partHeaders += "Content-Disposition: attachment;" + crlf + ' ' + filenameParameter(fileName) + crlf;
        // The second CRLF is the blank line that ends the part's headers; the file's base64 lines
        // from the next segment follow directly.
        partHeaders += "Content-Transfer-Encoding: base64" + crlf + crlf;
        message.segments.append({partHeaders, {}});
        message.segments.append({{}, path});
    }
    message.segments.append({crlf + "--" + separator + "--" + crlf, {}});
    return message;
}

OutgoingMessageReader::OutgoingMessageReader(const OutgoingMimeMessage &message)
    : segments_(message.segments)
{
}

OutgoingMessageReader::~OutgoingMessageReader() = default;

// Fills as much of the buffer as it can, across segment borders. It returns 0 once everything has
// been delivered and -1 after a file error, even if this call had already copied some bytes. The
// error persists, so later calls return -1 as well.
qint64 OutgoingMessageReader::read(char *data, qint64 maxSize)
{
    qint64 written = 0;
    while (written < maxSize && !failed_) {
        if (pendingOffset_ >= pending_.size()) {
            if (!fillPending())
                break;
            continue;
        }
        const qint64 count = std::min(maxSize - written, qint64(pending_.size() - pendingOffset_));
        std::memcpy(data + written, pending_.constData() + pendingOffset_, size_t(count));
        pendingOffset_ += count;
        written += count;
    }
    return failed_ ? -1 : written;
}

// Loads the next non-empty piece into pending_. False means either the end or an error, and
// failed_ tells which. An attachment stays at the same segment over several calls, with file_
// holding the read position.
bool OutgoingMessageReader::fillPending()
{
    pending_.clear();
    pendingOffset_ = 0;
    while (segmentIndex_ < segments_.size()) {
        const OutgoingMessageSegment &segment = segments_[segmentIndex_];
        if (segment.base64FilePath.isEmpty()) {
            pending_ = segment.bytes;
            ++segmentIndex_;
            if (!pending_.isEmpty())
                return true;
            continue;
        }
        // A missing or unreadable file is noticed only here, after the segments before it have
        // been handed out.
        if (!file_) {
            file_ = std::make_unique<QFile>(segment.base64FilePath);
            if (!file_->open(QIODevice::ReadOnly)) {
                failed_ = true;
                return false;
            }
        }
        // Fill the whole chunk unless the file ends: a short chunk in the middle
        // would put base64 padding inside the stream.
        QByteArray raw(base64FileChunk, Qt::Uninitialized);
        qint64 filled = 0;
        while (filled < raw.size()) {
            const qint64 got = file_->read(raw.data() + filled, raw.size() - filled);
            if (got < 0) {
                failed_ = true;
                return false;
            }
            if (got == 0)
                break;
            filled += got;
        }
        // Only a read that finds nothing more closes the file and moves on. A file of 60000 octets
        // gives chunks of 58368 and 1632, and the next round gets here. An empty file comes here
        // at once and leaves an empty part.
        if (filled == 0) {
            file_.reset();
            ++segmentIndex_;
            continue;
        }
        raw.truncate(filled);
        pending_ = base64Lines(raw);
        return true;
    }
    return false;
}
