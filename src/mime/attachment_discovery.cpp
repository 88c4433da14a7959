/*
 * Finds the attachments of a mail message, either as a list of names or as records with decoded
 * bytes. Two recursive walks over the MimePart tree do this from the leaves, one for names and one
 * for records. A third route reads the Content-Disposition and Content-Type lines wherever they
 * stand and ignores the structure. All three get explicit names from
 * attachmentNameFromMimeHeaderValue(), which tries the parameter spellings in a fixed order; the
 * walks make up a numbered name where a part has none. mayNameAttachments() is a cheap octet scan
 * that tells whether a text can hold any of the words the walks look for.
 */
#include "mime/attachment_discovery.h"

#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/header_lines.h"
#include "mime/mime_part.h"
#include "text/octet_text.h"
#include "text/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The message itself is depth 0, so parts down to depth 12 are examined and deeper ones are
// ignored. The limit bounds the recursion of both walks.
constexpr int maxMimeDepth = 12;

// ------------------------------------------------------- parameter patterns

struct ParameterPatterns {
    QRegularExpression continuation;  // KEY*0*=..., KEY*1=...
    QRegularExpression extended;      // KEY*=charset'lang'value
    QRegularExpression plainStart;    // KEY= (the value itself is read by hand)
};

// The key goes into the patterns unescaped, so it must not contain regex metacharacters. Each
// pattern starts at the beginning of the value or at a semicolon, which keeps the key "name" from
// matching the end of "filename". In the continuation pattern group 1 is the section number, group
// 2 the star that marks encoding, group 3 a quoted value and group 4 a bare one; the extended
// pattern has just the two value groups.
ParameterPatterns makeParameterPatterns(const QString &key)
{
    const QString sp = EcmaRegex::space;
    const auto options = QRegularExpression::CaseInsensitiveOption;
    ParameterPatterns patterns{
        QRegularExpression(QStringLiteral("(?:^|;)") + sp + QStringLiteral("*") + key + QStringLiteral("\\*(\\d+)(\\*)?")
                               + sp + QStringLiteral("*=") + sp + QStringLiteral("*(?:\"([^\"]*)\"|([^;]*))"),
                           options),
        QRegularExpression(QStringLiteral("(?:^|;)") + sp + QStringLiteral("*") + key + QStringLiteral("\\*") + sp
                               + QStringLiteral("*=") + sp + QStringLiteral("*(?:\"([^\"]*)\"|([^;]*))"),
                           options),
        QRegularExpression(QStringLiteral("(?:^|;)") + sp + QStringLiteral("*") + key + sp + QStringLiteral("*=") + sp
                               + QStringLiteral("*"),
                           options),
    };
    // Compiles the patterns now instead of at first use; the sets are static, so this cost is paid
    // once per key.
    patterns.continuation.optimize();
    patterns.extended.optimize();
    patterns.plainStart.optimize();
    return patterns;
}

const ParameterPatterns &filenamePatterns()
{
    static const ParameterPatterns patterns = makeParameterPatterns(QStringLiteral("filename"));
    return patterns;
}

const ParameterPatterns &namePatterns()
{
    static const ParameterPatterns patterns = makeParameterPatterns(QStringLiteral("name"));
    return patterns;
}

// Names written as raw 8-bit UTF-8 come back as octet text from the
// encoded-word decoding; they are re-decoded like header values are.
QString decodedPlainName(const QString &text)
{
    return decodeMailHeader(text).trimmed();
}

// Section numbers compare as numbers of any length.
struct SectionNumberLess {
    bool operator()(const QString &a, const QString &b) const
    {
        // For digits without leading zeros the shorter number is the smaller one, and equal
        // lengths compare as text: "9" comes before "10". The caller strips the zeros first.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// Rebuilds a name that was split into numbered sections. The map sorts them, so
// filename*1="b.pdf"; filename*0="a-" gives "a-b.pdf". A repeated number overwrites the earlier
// section, and gaps in the numbering are not checked.
QString nameFromContinuations(const QString &value, const ParameterPatterns &patterns)
{
    std::map<QString, QString, SectionNumberLess> sections;
    bool extended = false;
    QRegularExpressionMatchIterator matches = patterns.continuation.globalMatch(value);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QStringView number = match.capturedView(1);
        // "007" becomes "7", while a single "0" is kept because one digit must remain.
        while (number.size() > 1 && number.front() == u'0')
            number = number.mid(1);
        // The start offset tells an empty quoted value, which did match, from a group that took no
        // part in the match.
        const QStringView text = match.capturedStart(3) >= 0 ? match.capturedView(3) : match.capturedView(4);
        sections[number.toString()] = OctetText::trimmed(text).toString();
        if (match.capturedStart(2) >= 0)
            extended = true;
    }
    if (sections.empty())
        return {};
    QString joined;
    for (const auto &[number, text] : sections)
        joined += text;
    // One starred section is enough to treat the whole name as encoded. Decoding waits until the
    // sections are joined, so the charset prefix applies to all of them and a character whose
    // bytes are spread over two sections comes out whole.
    return extended ? decodeRfc2231Value(joined).trimmed() : decodedPlainName(joined);
}

// Handles the unsplit KEY*=charset'lang'value form; returns an empty string when the value has no
// such parameter.
QString nameFromExtendedValue(const QString &value, const ParameterPatterns &patterns)
{
    const QRegularExpressionMatch match = patterns.extended.match(value);
    if (!match.hasMatch())
        return {};
    const QStringView text = match.capturedStart(1) >= 0 ? match.capturedView(1) : match.capturedView(2);
    return decodeRfc2231Value(OctetText::trimmed(text).toString()).trimmed();
}

// The text of a plain parameter value starting at `start`: a quoted string
// in which a backslash escapes the next character, or else everything up to
// the next ";". Read by hand: as a backtracking pattern the quoted form is
// exponential on long runs of backslashes.
QStringView plainParameterText(QStringView value, qsizetype start)
{
    if (start < value.size() && value[start] == u'"') {
        for (qsizetype i = start + 1; i < value.size(); ++i) {
            // Steps over the escaped character, so in "a\"b" the inner quote does not end the
            // value. The text is returned with its backslashes; unescapedBackslashPairs() removes
            // them afterwards.
            if (value[i] == u'\\')
                ++i;
            else if (value[i] == u'"')
                return value.mid(start + 1, i - start - 1);
        }
        // Unterminated: every later quote is an escaped one, and the quoted
        // form still closes at the last of them.
        const qsizetype lastQuote = value.lastIndexOf(u'"');
        // The opening quote itself does not count as a closing one. When it is the only quote, the
        // value is read as a bare one up to the next semicolon.
        if (lastQuote > start)
            return value.mid(start + 1, lastQuote - start - 1);
    }
    const qsizetype semicolon = value.indexOf(u';', start);
    return value.mid(start, semicolon < 0 ? -1 : semicolon - start);
}

// Drops the backslash of each pair and keeps the character after it, so a\"b becomes a"b and a
// double backslash becomes a single one. A backslash at the very end of the text stays.
QString unescapedBackslashPairs(QStringView text)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' && i + 1 < text.size()) {
            const char16_t next = text[i + 1].unicode();
            // A backslash before a line end, including the Unicode line and paragraph separators,
            // is not an escape, and both characters are kept.
            if (next != u'\n' && next != u'\r' && next != 0x2028 && next != 0x2029) {
                out.append(QChar(next));
                ++i;
                continue;
            }
        }
        out.append(QChar(c));
    }
    return out;
}

QString nameFromPlainValue(const QString &value, const ParameterPatterns &patterns)
{
    const QRegularExpressionMatch match = patterns.plainStart.match(value);
    if (!match.hasMatch())
        return {};
    // The pattern ends after the equals sign and any space behind it, so the end of the match is
    // where the value starts. Unescaping comes before trimming and header decoding, which
    // therefore see the text without its quoting.
    const QString text = OctetText::trimmedString(unescapedBackslashPairs(plainParameterText(value, match.capturedEnd(0))));
    if (text.isEmpty())
        return {};
    return decodedPlainName(text);
}

// The first form that yields a non-empty name wins: numbered sections, then the extended value,
// then the plain one. A header that carries both filename*= and filename= therefore uses the
// extended value.
QString nameForKey(const QString &value, const ParameterPatterns &patterns)
{
    QString name = nameFromContinuations(value, patterns);
    if (name.isEmpty())
        name = nameFromExtendedValue(value, patterns);
    if (name.isEmpty())
        name = nameFromPlainValue(value, patterns);
    return name;
}

// ------------------------------------------------------------- tree walks

// Keeps names distinct and in first-seen order without a quadratic search.
class DistinctNames {
public:
    void add(const QString &name)
    {
        if (name.isEmpty() || seen_.contains(name))
            return;
        seen_.insert(name);
        names_.append(name);
    }
    bool isEmpty() const { return names_.isEmpty(); }
    // Moves the list out while the set of seen names stays behind, so call it once, when the
    // collecting is done.
    QStringList take() { return std::move(names_); }

private:
    QStringList names_;
    QSet<QString> seen_;
};

// What both walks need to know about a part. The children are borrowed from the examined MimePart,
// so a PartInfo must not outlive it.
struct PartInfo {
    QString contentType;
    QString type;
    const std::vector<MimePart> *children = nullptr;  // none for a leaf

    bool isLeaf() const { return !children || children->empty(); }
};

// The disposition header has priority; the content type is searched only when the disposition
// gives no name.
QString nameFromHeaderValues(const QString &disposition, const QString &contentType)
{
    QString name = attachmentNameFromMimeHeaderValue(disposition);
    if (name.isEmpty())
        name = attachmentNameFromMimeHeaderValue(contentType);
    return name;
}

// Type and children of a part; a part whose boundary is empty or yields no
// children is a leaf, whatever its type.
PartInfo examinePart(const MimePart &part)
{
    PartInfo info;
    info.contentType = part.headerValue(u"Content-Type");
    info.type = mimeTypeFromContentType(info.contentType);
    const std::optional<QString> boundary = mimeBoundary(info.contentType);
    if (boundary && !boundary->isEmpty())
        info.children = &part.children(*boundary);
    return info;
}

bool mentionsAttachment(const QString &disposition)
{
    // This looks at the whole header value, parameters included, and not just at its first word.
    return disposition.contains(QStringLiteral("attachment"), Qt::CaseInsensitive);
}

// Visits the leaves depth first and adds a name for each one that has a name, is an image or is
// marked as an attachment. The counter is shared by the whole recursion and goes up for each such
// leaf, even when its name is a duplicate. After one named PDF, an unnamed PNG is therefore called
// "imagem-1.png"; as the first such leaf it would be "imagem.png".
void collectNames(const MimePart &part, int depth, DistinctNames &names, int &counter)
{
    if (depth > maxMimeDepth)
        return;
    const PartInfo info = examinePart(part);
    if (!info.isLeaf()) {
        for (const MimePart &child : *info.children)
            collectNames(child, depth + 1, names, counter);
        // A part with children has its own headers ignored; only its leaves can give names.
        return;
    }
    const QString disposition = part.headerValue(u"Content-Disposition");
    const QString name = nameFromHeaderValues(disposition, info.contentType).trimmed();
    if (!name.isEmpty()) {
        names.add(name);
        ++counter;
    } else if (info.type.startsWith(QStringLiteral("image/"))) {
        names.add(fallbackImageAttachmentName(info.type, counter));
        ++counter;
    } else if (mentionsAttachment(disposition)) {
        names.add(fallbackAttachmentName(info.type, counter));
        ++counter;
    }
}

QString attachmentBodyText(const MimePart &part)
{
    return OctetText::trimmedString(OctetText::withoutStrayDelimiterLines(part.body()));
}

// Applies the same test to the leaves as collectNames() but also decodes their content. Fallback
// names are numbered by the records kept so far, so a part that was left out does not use up a
// number here, although collectNames() counts it.
void collectAttachments(const MimePart &part, int depth, QList<MailAttachment> &records)
{
    if (depth > maxMimeDepth)
        return;
    const PartInfo info = examinePart(part);
    if (!info.isLeaf()) {
        for (const MimePart &child : *info.children)
            collectAttachments(child, depth + 1, records);
        return;
    }

    const QString disposition = part.headerValue(u"Content-Disposition");
    QString name = nameFromHeaderValues(disposition, info.contentType).trimmed();
    if (!mentionsAttachment(disposition) && !info.type.startsWith(QStringLiteral("image/")) && name.isEmpty())
        return;

    const QString body = attachmentBodyText(part);
    QByteArray bytes = decodeTransferBytes(body, part.headerValue(u"Content-Transfer-Encoding"));
    // Empty bytes from a non-empty body mean that the decoding failed. A body that was empty to
    // begin with still gives a record, with no bytes.
    if (bytes.isEmpty() && !body.isEmpty())
        return;  // content that does not decode is left out
    if (name.isEmpty())
        name = fallbackAttachmentName(info.type, records.size());

    QString contentId = part.headerValue(u"Content-ID");
    // The angle brackets go, so "<logo@mail>" is stored as "logo@mail".
    contentId.remove(u'<');
    contentId.remove(u'>');

    MailAttachment attachment;
    attachment.fileName = name;
    attachment.mimeType = info.type;
    attachment.bytes = std::move(bytes);
    // Taken before the append, so the index equals the record's position in the list.
    attachment.index = static_cast<int>(records.size());
    attachment.disposition = disposition;
    attachment.contentId = OctetText::trimmedString(contentId);
    attachment.charset = mimeCharset(info.contentType);
    records.append(std::move(attachment));
}

} // namespace

QString attachmentNameFromMimeHeaderValue(const QString &value)
{
    // Both keys ("filename" and "name") contain "name": most values (a plain
    // "inline", "text/plain; charset=utf-8") are settled without a pattern.
    if (!value.contains(QStringLiteral("name"), Qt::CaseInsensitive))
        return {};
    // All spellings of "filename" are tried before any spelling of "name", so a plain filename=
    // wins over an encoded name*=.
    QString name = nameForKey(value, filenamePatterns());
    if (name.isEmpty())
        name = nameForKey(value, namePatterns());
    return name;
}

// Splits off the charset and language at the first two apostrophes, then undoes the percent
// escapes and decodes the bytes. "iso-8859-1'en'caf%E9" gives the charset iso-8859-1 and the
// encoded text "caf%E9", hence "café". A value that does not fit this pattern is decoded whole as
// UTF-8.
QString decodeRfc2231Value(const QString &value)
{
    static const QRegularExpression charsetAndLanguage(QStringLiteral("^([^']*)'[^']*'(")
                                                       + QLatin1String(EcmaRegex::anyButLineEnd) + QStringLiteral("*)\\z"));
    const QStringView trimmed = OctetText::trimmed(value);
    QString charset = QStringLiteral("utf-8");
    QStringView encoded = trimmed;
    const QRegularExpressionMatch match = charsetAndLanguage.match(trimmed);
    if (match.hasMatch()) {
        charset = OctetText::trimmed(match.capturedView(1)).toString();
        encoded = match.capturedView(2);
    }
    return decodeBytesForCharset(percentDecodeBytes(encoded.toString()), charset);
}

// Returns bytes and not text, because what they mean depends on the charset, which
// decodeRfc2231Value() applies afterwards.
QByteArray percentDecodeBytes(const QString &text)
{
    return OctetText::decodeHexEscapes(text, u'%', false);
}

QString attachmentNameFromMimePart(const QString &partText)
{
    return nameFromHeaderValues(mimeHeaderValue(partText, QStringLiteral("Content-Disposition")),
                                mimeHeaderValue(partText, QStringLiteral("Content-Type")));
}

// Index 0 adds no number: a PDF is "anexo.pdf" at index 0 and "anexo-2.pdf" at index 2. A type
// that the extension table does not know gives a name without an extension, such as "anexo-2".
QString fallbackAttachmentName(const QString &mimeType, int index)
{
    if (mimeType.toLower().startsWith(QStringLiteral("image/")))
        return fallbackImageAttachmentName(mimeType, index);
    QString name = QStringLiteral("anexo");
    if (index != 0)
        name += u'-' + QString::number(index);
    const QString extension = extensionForMimeType(mimeType);
    if (!extension.isEmpty())
        name += u'.' + extension;
    return name;
}

// Unlike the general fallback this one ends in an extension whatever the type: an image type not
// in the table gets "img", as in "imagem-3.img".
QString fallbackImageAttachmentName(const QString &mimeType, int index)
{
    static const QHash<QString, QString> imageExtensions{
        {QStringLiteral("image/jpeg"), QStringLiteral("jpg")}, {QStringLiteral("image/jpg"), QStringLiteral("jpg")},
        {QStringLiteral("image/png"), QStringLiteral("png")},  {QStringLiteral("image/gif"), QStringLiteral("gif")},
        {QStringLiteral("image/webp"), QStringLiteral("webp")}, {QStringLiteral("image/bmp"), QStringLiteral("bmp")},
        {QStringLiteral("image/tiff"), QStringLiteral("tif")}, {QStringLiteral("image/svg+xml"), QStringLiteral("svg")},
    };
    QString name = QStringLiteral("imagem");
    if (index != 0)
        name += u'-' + QString::number(index);
    return name + u'.' + imageExtensions.value(mimeType.toLower(), QStringLiteral("img"));
}

// Returns an empty string for an unknown type, which fallbackAttachmentName() takes as a sign to
// add no dot. The lookup ignores case because the table keys are in lower case.
QString extensionForMimeType(const QString &mimeType)
{
    static const QHash<QString, QString> extensions{
        {QStringLiteral("application/pdf"), QStringLiteral("pdf")},
        {QStringLiteral("application/zip"), QStringLiteral("zip")},
        {QStringLiteral("application/x-zip-compressed"), QStringLiteral("zip")},
        {QStringLiteral("application/x-7z-compressed"), QStringLiteral("7z")},
        {QStringLiteral("application/vnd.rar"), QStringLiteral("rar")},
        {QStringLiteral("application/x-rar-compressed"), QStringLiteral("rar")},
        {QStringLiteral("application/msword"), QStringLiteral("doc")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"), QStringLiteral("docx")},
        {QStringLiteral("application/vnd.ms-excel"), QStringLiteral("xls")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), QStringLiteral("xlsx")},
        {QStringLiteral("application/vnd.ms-powerpoint"), QStringLiteral("ppt")},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"), QStringLiteral("pptx")},
        {QStringLiteral("text/plain"), QStringLiteral("txt")},
        {QStringLiteral("text/csv"), QStringLiteral("csv")},
        {QStringLiteral("application/json"), QStringLiteral("json")},
    };
    return extensions.value(mimeType.toLower());
}

QStringList attachmentNamesFromMime(const QString &raw)
{
    // The temporary part lives until the call returns, and the names handed back are strings of
    // their own.
    return attachmentNamesFromMime(MimePart(raw));
}

QStringList attachmentNamesFromMime(const MimePart &message)
{
    DistinctNames names;
    int counter = 0;
    collectNames(message, 0, names, counter);
    return names.take();
}

namespace {

// The first four letters of each word mayNameAttachments looks for, in
// lower case: a superset of the texts that hold a word.
constexpr char attachmentWordStarts[3][4] = {{'n', 'a', 'm', 'e'}, {'i', 'm', 'a', 'g'}, {'a', 't', 't', 'a'}};

// Reads four octets without a length check, so the caller must make sure that s[0] to s[3] exist.
bool startsAttachmentWord(const unsigned char *s)
{
    for (const auto &word : attachmentWordStarts) {
        if ((s[0] | 0x20) == word[0] && (s[1] | 0x20) == word[1] && (s[2] | 0x20) == word[2]
            && (s[3] | 0x20) == word[3])
            return true;
    }
    return false;
}

} // namespace

// The three word starts match the three tests in collectNames(): a name parameter, an image type
// and the word "attachment". A true result only says that the full walk may find something, since
// "name" in ordinary body text is also a hit.
bool mayNameAttachments(QByteArrayView latin1)
{
    // Setting 0x20 turns an ASCII capital into its small letter and no other
    // octet into an ASCII small letter, so the comparison ignores case
    // exactly as the walk's header lookups do.
    const auto *s = reinterpret_cast<const unsigned char *>(latin1.data());
    const qsizetype n = latin1.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const auto foldedAt = [&](qsizetype at) {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + at)), fold);
    };
    // One round tests 16 start positions, and the word at the last of them reaches octet i + 18,
    // hence the 19. With 20 octets one round covers positions 0 to 15 and the loop below tests
    // position 16.
    for (; i + 19 <= n; i += 16) {
        // The four loads are shifted by one octet each, so lane k holds the four consecutive
        // octets that start at i + k. A word start is found where all four comparisons agree in
        // the same lane.
        const __m128i f0 = foldedAt(i), f1 = foldedAt(i + 1), f2 = foldedAt(i + 2), f3 = foldedAt(i + 3);
        __m128i any = _mm_setzero_si128();
        for (const auto &word : attachmentWordStarts) {
            const __m128i hit = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(f0, _mm_set1_epi8(word[0])), _mm_cmpeq_epi8(f1, _mm_set1_epi8(word[1]))),
                _mm_and_si128(_mm_cmpeq_epi8(f2, _mm_set1_epi8(word[2])), _mm_cmpeq_epi8(f3, _mm_set1_epi8(word[3]))));
            any = _mm_or_si128(any, hit);
        }
        if (_mm_movemask_epi8(any) != 0)
            return true;
    }
#endif
    // Finishes the positions left over by the vector loop, or does the whole scan where SSE2 is
    // not available. A text shorter than four octets gives false.
    for (; i + 4 <= n; ++i) {
        if (startsAttachmentWord(s + i))
            return true;
    }
    return false;
}

namespace {

// Every Content-Disposition / Content-Type line of every part, however
// deeply nested, without looking at the structure.
template <typename Finder>
QStringList attachmentNamesFromHeaderLines(QStringView text, const Finder &finder)
{
    DistinctNames names;
    qsizetype from = 0;
    while (std::optional<HeaderLineMatch> match =
               finder.find(from, {QStringView(u"Content-Disposition"), QStringView(u"Content-Type")})) {
        // The next search starts after this value, which moves the loop forward and keeps text
        // inside the value from being taken for another header.
        from = match->valueEnd;
        const QString value = OctetText::simplified(text.mid(match->valueStart, match->valueEnd - match->valueStart));
        const QString name = attachmentNameFromMimeHeaderValue(value);
        if (!name.isEmpty())
            names.add(name);
        else if (match->nameIndex == 0 && names.isEmpty() && mentionsAttachment(value))
            names.add(QStringLiteral("arquivo anexado"));
    }
    return names.take();
}

} // namespace

QStringList attachmentNamesFromMimeHeaders(const QString &raw)
{
    HeaderLineFinder finder(raw);
    return attachmentNamesFromHeaderLines(raw, finder);
}

QStringList attachmentNamesFromMimeHeaders(const MimePart &message)
{
    // Uses the header line finder that the part provides instead of building one over the raw
    // text.
    return attachmentNamesFromHeaderLines(message.text(), message.contentHeaderLines());
}

QList<MailAttachment> extractMailAttachments(const QString &raw)
{
    return extractMailAttachments(MimePart(raw));
}

// The records come in depth-first message order, and two attachments with the same file name both
// stay, unlike in the name lists.
QList<MailAttachment> extractMailAttachments(const MimePart &message)
{
    QList<MailAttachment> records;
    collectAttachments(message, 0, records);
    return records;
}
