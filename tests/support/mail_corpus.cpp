/*
 * Generates synthetic Portuguese-language mails in wire format, covering several MIME structures,
 * charsets and transfer encodings. Each public generator ends in buildMail(), which seeds one Rng
 * from seed and kind, draws the people, subject and boundary, and then assembles headers and body
 * from the text helpers. That Rng is passed by reference through the helpers, so adding, removing
 * or moving a draw changes what is drawn after it. Text is composed as QString with LF breaks and
 * turned into CRLF octets by the wrapping or encoding helpers. The size-targeted generators
 * rebuild a mail with different growth values until its length is close to the target.
 */
#include "support/mail_corpus.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace {

// The mixed corpora cast i % kKindCount to a kind, so they produce the values 0 to 5; a kind with
// a higher value would not appear in them.
constexpr int kKindCount = 6;

// std::mt19937's output sequence is fixed by the standard; the standard
// distributions are not, so all choices go through these helpers.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : engine_(seed) {}
    // Yields 0 to n - 1 from one engine step. n must be positive, since it is the divisor.
    int below(int n) { return int(engine_() % std::uint32_t(n)); }
    // chance(50) holds for draws 0 to 49 out of 0 to 99; 0 never holds and 100 always does.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T &pick(const std::array<T, N> &items) { return items[std::size_t(below(int(N)))]; }
    // Takes one engine step per octet, so a different length shifts all later draws.
    QByteArray bytes(qsizetype n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char(engine_() & 0xFF);
        return out;
    }

private:
    std::mt19937 engine_;
};

// The literals in these tables are UTF-8, so callers decode them with fromUtf8(). The accented
// names exercise header encoding and the address folding in person().
constexpr std::array<const char *, 12> kFirstNames{"Ana", "João", "Maria", "José", "Antônio", "Luíza",
                                                   "Conceição", "Sebastião", "Beatriz", "Fábio", "Inês", "Raimundo"};
constexpr std::array<const char *, 10> kLastNames{"Silva", "Gonçalves", "Araújo", "Simões", "Magalhães",
                                                  "Conceição", "Brandão", "Patrício", "Assunção", "Lobão"};
// Kept to ASCII, because person() appends the domain to the address without any encoding.
constexpr std::array<const char *, 8> kDomains{"example.com.br", "correio.example.org", "loja.example.net",
                                               "empresa.example.com", "universidade.example.edu",
                                               "banco.example.com.br", "viagens.example.pt", "example.pt"};
// Every letter used here also exists in ISO-8859-1. The latin1Plain mails depend on that: a word
// with a character outside it could not be converted intact.
constexpr std::array<const char *, 40> kWords{
    "reunião", "relatório", "orçamento", "promoção", "amanhã", "próxima", "semana", "informações",
    "atenção", "você", "pedido", "entrega", "confirmação", "cartão", "crédito", "condições", "ação",
    "também", "até", "já", "não", "então", "pagamento", "fatura", "vencimento", "cliente", "serviço",
    "equipe", "projeto", "documento", "anexo", "contrato", "endereço", "número", "horário", "sessão",
    "importante", "obrigado", "lembrete", "prazo"};
constexpr std::array<const char *, 10> kSubjects{
    "Reunião de planejamento", "Relatório mensal de vendas", "Confirmação do seu pedido",
    "Promoção exclusiva só hoje", "Atualização do contrato", "Orçamento revisado",
    "Lembrete: vencimento da fatura", "Convite para a apresentação", "Alteração de horário",
    "Documentos para assinatura"};
constexpr std::array<const char *, 6> kZones{"-0300", "+0000", "-0200", "+0100", "-0500", "+0530"};
constexpr std::array<const char *, 7> kWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char *, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QByteArray utf8(const QString &text) { return text.toUtf8(); }

QString sentence(Rng &rng)
{
    // Gives 6 to 17 words, so the text is never empty and text[0] below is valid.
    const int count = 6 + rng.below(12);
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QString::fromUtf8(rng.pick(kWords));
    QString text = words.join(QLatin1Char(' '));
    text[0] = text[0].toUpper();
    // The full stop is listed twice, so it ends about half of the sentences.
    static const std::array<const char *, 4> endings{".", ".", "!", "?"};
    return text + QLatin1String(rng.pick(endings));
}

QString paragraph(Rng &rng)
{
    QStringList sentences;
    // Gives 2 to 5 sentences.
    const int count = 2 + rng.below(4);
    for (int i = 0; i < count; ++i)
        sentences << sentence(rng);
    return sentences.join(QLatin1Char(' '));
}

// Wraps text at about 72 columns, lines joined by CRLF.
QByteArray wrapLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The length counts UTF-16 units, not octets, so an accented line can take more than 72
        // octets once encoded. A line of 65 accepts a 6-letter word (65 + 1 + 6 = 72), while a
        // line of 66 is closed first. A single word longer than 72 stays whole on its own line.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 72) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    // The last line gets no CRLF; crlfParagraphs() adds the ending.
    return utf8(lines.join(QStringLiteral("\r\n")));
}

QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // A full line of 76 characters carries 57 octets. Every line, the last included, ends with
    // CRLF, so a boundary can follow directly; empty input gives no line at all.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// Quoted-printable with soft breaks before column 76; input lines split at LF.
QByteArray quotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    int column = 0;
    const auto put = [&](const QByteArray &piece) {
        // Stopping at 75 leaves room for the "=" of the soft break. At column 73 a three-character
        // escape would reach 76, so the break comes first; as put() receives escapes whole, none
        // is split.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Dropping CR and writing CRLF for each LF gives the same output for LF and CRLF input.
        if (c == '\r')
            continue;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // A space at the end of a line must become =20, because trailing white space may be
        // stripped in transport.
        const bool lineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\n' || bytes[i + 1] == '\r';
        // Printable ASCII other than "=" passes as it is. The rest is escaped octet by octet: "é"
        // in UTF-8 becomes =C3=A9, and a tab becomes =09 thanks to the padding to two digits.
        if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd))
            put(QByteArray(1, char(c)));
        else
            put("=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
    }
    return out;
}

QByteArray encodedWord(const QString &text, Rng &rng)
{
    // Picks base64 or Q encoding about equally often. The two forms also spell the charset in
    // different case, which a reader has to treat as the same.
    if (rng.chance(50))
        return "=?UTF-8?B?" + utf8(text).toBase64() + "?=";
    QByteArray q;
    for (const char c : utf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        // A raw space would end the encoded word, so Q encoding writes "_". Literal "_", "?" and
        // "=" have a meaning of their own there and fall into the escaping branch.
        if (u == ' ')
            q += '_';
        else if (u < 128 && (std::isalnum(u) || u == '.' || u == ',' || u == ':'))
            q += char(u);
        else
            q += "=" + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
    return "=?utf-8?Q?" + q + "?=";
}

// The name may hold any letters, while the address is plain ASCII and can go into a header as it
// is.
struct Person {
    QString name;
    QByteArray address;
};

Person person(Rng &rng)
{
    const QString first = QString::fromUtf8(rng.pick(kFirstNames));
    const QString last = QString::fromUtf8(rng.pick(kLastNames));
    QString local = (first + QLatin1Char('.') + last).toLower();
    // Decomposition splits an accented letter into its base letter and a combining mark, and the
    // filter below then drops the mark: "joão.simões" becomes "joao.simoes". Without it the filter
    // would remove the whole letter.
    local = local.normalized(QString::NormalizationForm_KD);
    local.remove(QRegularExpression(QStringLiteral("[^a-z.]")));
    return {first + QLatin1Char(' ') + last, local.toLatin1() + "@" + rng.pick(kDomains)};
}

QByteArray fromHeader(const Person &p, Rng &rng)
{
    // Three sender forms in about equal shares: a quoted encoded word, quoted raw UTF-8, and a
    // bare address. Code that reads the corpus therefore also meets senders without a display
    // name.
    switch (rng.below(3)) {
    case 0:
        return "\"" + encodedWord(p.name, rng) + "\" <" + p.address + ">";
    case 1:
        return "\"" + utf8(p.name) + "\" <" + p.address + ">";  // raw 8-bit UTF-8
    default:
        return p.address;
    }
}

QByteArray dateHeader(Rng &rng)
{
    // Days stop at 28 so that each one exists in every month; years run from 2019 to 2025. The
    // weekday is drawn independently of the date.
    return QByteArray(rng.pick(kWeekdays)) + ", " + QByteArray::number(1 + rng.below(28)) + " "
        + rng.pick(kMonths) + " " + QByteArray::number(2019 + rng.below(7)) + " "
        + QByteArray::number(rng.below(24)).rightJustified(2, '0') + ":"
        + QByteArray::number(rng.below(60)).rightJustified(2, '0') + ":"
        + QByteArray::number(rng.below(60)).rightJustified(2, '0') + " " + rng.pick(kZones);
}

// Returns the header block without the closing blank line, so the caller must add its content
// headers and then the empty line. The subject has to arrive already encoded.
QByteArray commonHeaders(const Person &from, const Person &to, const QByteArray &subject, Rng &rng,
                         std::uint32_t seed)
{
    // The same id serves the Received line and the Message-ID. Starting it with the seed keeps
    // mails of different seeds apart.
    const QByteArray id = QByteArray::number(seed) + "." + QByteArray::number(rng.below(1000000));
    return "Return-Path: <" + from.address + ">\r\n"
        "Received: from mx" + QByteArray::number(rng.below(9)) + ".example.net (mx.example.net [192.0.2."
        + QByteArray::number(1 + rng.below(250)) + "])\r\n\tby mail.example.com.br with ESMTPS id "
        + id + "\r\n\tfor <" + to.address + ">; " + dateHeader(rng) + "\r\n"
        "From: " + fromHeader(from, rng) + "\r\n"
        "To: \"" + encodedWord(to.name, rng) + "\" <" + to.address + ">\r\n"
        "Subject: " + subject + "\r\n"
        "Date: " + dateHeader(rng) + "\r\n"
        "Message-ID: <" + id + "@" + from.address.mid(from.address.indexOf('@') + 1) + ">\r\n"
        "MIME-Version: 1.0\r\n";
}

QString plainBody(Rng &rng, int paragraphs)
{
    // Parts are separated by a blank line in LF form, the separator crlfParagraphs() splits at.
    // Callers that use quoted-printable rely on that encoder for the CRLFs instead.
    QStringList parts{QStringLiteral("Olá,")};
    for (int i = 0; i < paragraphs; ++i)
        parts << paragraph(rng);
    parts << QStringLiteral("Atenciosamente,");
    return parts.join(QStringLiteral("\n\n"));
}

QByteArray crlfParagraphs(const QString &text)
{
    QByteArray out;
    // Each paragraph is wrapped separately, so the blank lines survive; the last one is followed
    // by a blank line as well.
    for (const QString &para : text.split(QStringLiteral("\n\n")))
        out += wrapLines(para) + "\r\n\r\n";
    return out;
}

QString trackingLink(Rng &rng, const char *path)
{
    // 24 random octets give exactly 32 base64url characters. The "=" signs of the query must turn
    // into =3D in quoted-printable parts, so these links test the decoding and, by their length,
    // the soft breaks.
    return QStringLiteral("https://click.mkt.example.com/%1?qs=%2&utm_source=newsletter&utm_medium=email&"
                          "utm_campaign=c%3")
        .arg(QLatin1String(path), QString::fromLatin1(rng.bytes(24).toBase64(QByteArray::Base64UrlEncoding |
                                                                               QByteArray::OmitTrailingEquals)))
        .arg(rng.below(100000));
}

QString marketingHtml(Rng &rng, int blocks)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n"
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<title>Ofertas da semana</title>\n<style type=\"text/css\">\n"
        "body{margin:0;padding:0;font-family:Arial,sans-serif} .btn{background:#e4002b;color:#fff}\n"
        "@media only screen and (max-width:600px){.col{width:100%!important}}\n</style></head>\n"
        "<body style=\"background:#f4f4f4\">\n<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "border=\"0\"><tr><td align=\"center\">\n<table width=\"600\" class=\"container\">\n");
    for (int i = 0; i < blocks; ++i) {
        // The first arg() call fills %1 to %3 together, and each later one fills the lowest marker
        // left. Inserted text must therefore contain no "%" followed by a digit. The cents are
        // padded to two digits, so 7 is shown as 07.
        html += QStringLiteral(
                    "<tr><td class=\"col\" style=\"padding:12px 24px;font-size:14px;color:#333333\">"
                    "<h2 style=\"margin:0\">%1</h2>\n<p>%2</p>\n<p>%3&nbsp;&ndash; R$&nbsp;%4,%5</p>\n"
                    "<a href=\"%6\" class=\"btn\" style=\"display:block;padding:8px\">Aproveite</a>"
                    "</td></tr>\n")
                    .arg(sentence(rng), paragraph(rng), sentence(rng))
                    .arg(10 + rng.below(900))
                    .arg(rng.below(100), 2, 10, QLatin1Char('0'))
                    .arg(trackingLink(rng, "click"));
    }
    // Ends the page with an opt-out link and a one-pixel remote image whose name is 48 random
    // characters, giving HTML handling a tracking image to deal with.
    html += QStringLiteral("<tr><td style=\"font-size:11px;color:#999\">Para n&atilde;o receber mais, "
                           "<a href=\"%1\">clique aqui</a>.</td></tr>\n</table></td></tr></table>\n"
                           "<img src=\"https://pixel.example.com/open/%2.gif\" width=\"1\" height=\"1\" alt=\"\">\n"
                           "</body></html>\n")
                .arg(trackingLink(rng, "optout"),
                     QString::fromLatin1(rng.bytes(36).toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals)));
    return html;
}

QString marketingPlain(Rng &rng, int blocks)
{
    QStringList parts;
    // Blocks have a shape similar to those in marketingHtml() but use their own draws, so the two
    // alternatives of one mail do not share their wording.
    for (int i = 0; i < blocks; ++i)
        parts << sentence(rng) + QLatin1Char('\n') + paragraph(rng) + QStringLiteral("\nAproveite: ")
                + trackingLink(rng, "click");
    return parts.join(QStringLiteral("\n\n"));
}

QByteArray pdfBytes(Rng &rng, qsizetype size)
{
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "4 0 obj\n<< /Length 44 /Filter /FlateDecode >>\nstream\n";
    // The frame around the random stream takes about 160 octets, so the result comes out near the
    // requested size. A smaller request still returns the whole frame. The stream is random data,
    // so this serves as an attachment, not as a document to render.
    pdf += rng.bytes(std::max<qsizetype>(0, size - 160));
    pdf += "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

QByteArray pngBytes(Rng &rng, qsizetype size)
{
    // The explicit lengths are needed because the literals contain NUL octets, where a plain
    // conversion would stop. The 33 octets here and the 12 at the end make the 45 subtracted
    // below, so any size from 45 up is met exactly.
    QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF\x61", 33);
    png += rng.bytes(std::max<qsizetype>(0, size - 45));
    png += QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    return png;
}

// Opens a part. The final delimiter has "--" after the boundary as well, and the callers write it
// themselves.
QByteArray partHeader(const QByteArray &boundary) { return "--" + boundary + "\r\n"; }

// Builds one message; `growth` scales the body (paragraphs, blocks or bytes).
QByteArray buildMail(CorpusMailKind kind, std::uint32_t seed, int growth)
{
    // The multiplication, which wraps at 32 bits, spreads neighbouring seeds apart, and adding the
    // kind gives each kind its own sequence for the same seed. Growth is left out on purpose of
    // the arithmetic: people, subject and boundary stay the same while the size search varies the
    // body.
    Rng rng(seed * 2654435761u + std::uint32_t(kind));
    const Person from = person(rng);
    const Person to = person(rng);
    const QString subjectText = QString::fromUtf8(rng.pick(kSubjects));
    // Drawn for every kind, including those with a single part. The "=_" in it cannot occur in
    // base64 or quoted-printable output, so no encoded body can contain the boundary. Because of
    // the "=", the Content-Type header has to quote it.
    const QByteArray boundary = "----=_Part_" + QByteArray::number(seed) + "_" + QByteArray::number(rng.below(99999));

    switch (kind) {
    case CorpusMailKind::plainText: {
        // About half of these mails carry the subject as raw UTF-8 in the header, without an
        // encoded word.
        const QByteArray subject = rng.chance(50) ? encodedWord(subjectText, rng) : utf8(subjectText);
        return commonHeaders(from, to, subject, rng, seed)
            + "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            + crlfParagraphs(plainBody(rng, 2 + growth));
    }
    case CorpusMailKind::latin1Plain: {
        // Q encoding is quoted-printable with "_" for spaces: "Orçamento revisado" becomes
        // Or=E7amento_revisado. This works while the subjects stay short, since a soft break from
        // a longer one would split the header.
        const QByteArray subject = "=?ISO-8859-1?Q?" + quotedPrintable(subjectText.toLatin1()).replace(' ', '_')
            + "?=";
        // The wrapped text is decoded from UTF-8 and written again with one octet per character.
        // Only the body is converted; a sender name in the headers may still be raw UTF-8.
        return commonHeaders(from, to, subject, rng, seed)
            + "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            + QString::fromUtf8(crlfParagraphs(plainBody(rng, 2 + growth))).toLatin1();
    }
    case CorpusMailKind::marketingHtml: {
        const int blocks = 2 + growth;
        // The sentence before the first boundary is a preamble, which MIME readers skip. The plain
        // part precedes the HTML one because alternatives go from the simplest to the richest.
        return commonHeaders(from, to, encodedWord(subjectText, rng), rng, seed)
            + "Content-Type: multipart/alternative;\r\n\tboundary=\"" + boundary + "\"\r\n\r\n"
            + "Esta mensagem está em formato MIME.\r\n\r\n" + partHeader(boundary)
            + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + quotedPrintable(utf8(marketingPlain(rng, blocks))) + "\r\n" + partHeader(boundary)
            + "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + quotedPrintable(utf8(marketingHtml(rng, blocks))) + "\r\n--" + boundary + "--\r\n";
    }
    // There is no plain text alternative here, so a reader has to derive any text from the HTML.
    case CorpusMailKind::htmlOnlyBase64:
        return commonHeaders(from, to, encodedWord(subjectText, rng), rng, seed)
            + "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + base64Lines(utf8(marketingHtml(rng, 2 + growth)));
    case CorpusMailKind::withAttachments: {
        // Growth affects the PDF alone: growth 5 asks for 5000 octets. Each step of 600 adds about
        // 820 octets to the mail, being 800 base64 characters plus line ends.
        const qsizetype pdfSize = 2000 + qsizetype(growth) * 600;
        const QByteArray notes = utf8(plainBody(rng, 2));
        const QString attachmentName = QStringLiteral("relatório-%1.pdf").arg(seed);
        // The file name comes either percent-encoded, as in relat%C3%B3rio-7.pdf for seed 7, or as
        // a quoted encoded word. The Content-Type below carries a different, unaccented name, so a
        // test can tell which of the two a reader took.
        const QByteArray pdfName = rng.chance(50)
            ? "filename*=utf-8''" + utf8(attachmentName).toPercentEncoding("-.")
            : "filename=\"" + encodedWord(attachmentName, rng) + "\"";
        // Quoted-printable parts need a CRLF before the next boundary, whereas base64Lines()
        // already ends with one. The notes keep their LF line ends, since base64 carries them
        // unchanged.
        return commonHeaders(from, to, encodedWord(subjectText, rng), rng, seed)
            + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n" + partHeader(boundary)
            + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + quotedPrintable(utf8(plainBody(rng, 2))) + "\r\n" + partHeader(boundary)
            + "Content-Type: application/pdf; name=\"relatorio.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment;\r\n " + pdfName + "\r\n\r\n"
            + base64Lines(pdfBytes(rng, pdfSize)) + partHeader(boundary)
            + "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <img"
            + QByteArray::number(seed) + "@example>\r\nContent-Disposition: inline\r\n\r\n"
            + base64Lines(pngBytes(rng, 600 + rng.below(400))) + partHeader(boundary)
            + "Content-Type: text/plain; charset=utf-8; name=\"notas.txt\"\r\n"
              "Content-Disposition: attachment; filename=\"notas.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + base64Lines(notes) + "--" + boundary + "--\r\n";
    }
    case CorpusMailKind::reply: {
        const QString quotedDate = QStringLiteral("%1 de março de 2025").arg(1 + rng.below(28));
        QStringList lines{paragraph(rng), QString(), QStringLiteral("Abraços,"), from.name, QString(),
                          QStringLiteral("Em %1, %2 <%3> escreveu:").arg(quotedDate, to.name,
                                                                         QString::fromLatin1(to.address))};
        for (int i = 0; i < 2 + growth; ++i) {
            // wrapLines() joins with CRLF, so splitting at LF leaves a CR on the lines, which
            // trimmed() removes before the quote mark is put in front.
            for (const QByteArray &line : wrapLines(paragraph(rng)).split('\n'))
                lines << QStringLiteral("> ") + QString::fromUtf8(line).trimmed();
            lines << QStringLiteral(">");
        }
        // "Re: " stays outside the encoded word, so it can be recognised without decoding. The
        // In-Reply-To id has "original" where generated ids have a number, so it matches no mail
        // of the corpus.
        return commonHeaders(from, to, "Re: " + encodedWord(subjectText, rng), rng, seed)
            + "In-Reply-To: <" + QByteArray::number(seed) + ".original@example.com>\r\n"
            + "Content-Type: text/plain; charset=utf-8; format=flowed\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
            + quotedPrintable(utf8(lines.join(QLatin1Char('\n'))));
    }
    }
    // Reached when the kind matches none of the cases; the mail is then empty.
    return {};
}

} // namespace

// Latin-1 maps each octet to the character of the same value, so no octet is lost whatever the
// mail's charset; a UTF-8 "ã" shows up as two characters. Lone CR or LF octets stay as they are.
QString mailOctetText(const QByteArray &wire)
{
    QByteArray lf = wire;
    lf.replace("\r\n", "\n");
    return QString::fromLatin1(lf);
}

QString CorpusMail::octetText() const { return mailOctetText(wire); }

CorpusMail generateCorpusMail(CorpusMailKind kind, std::uint32_t seed)
{
    // Growth 0 gives the shortest body buildMail() makes for this kind and seed.
    return {kind, buildMail(kind, seed, 0)};
}

QList<CorpusMail> generateMailCorpus(int count, std::uint32_t seed)
{
    QList<CorpusMail> mails;
    mails.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Kinds take turns in a fixed order, and each mail gets its own seed, so a corpus of 12
        // holds two different mails of each kind.
        const auto kind = static_cast<CorpusMailKind>(i % kKindCount);
        // Some variety in length: 0 to 5 growth steps.
        mails.append({kind, buildMail(kind, seed + std::uint32_t(i), int((seed + std::uint32_t(i)) % 6))});
    }
    return mails;
}

CorpusMail generateCorpusMailOfSize(CorpusMailKind kind, qsizetype targetOctets, std::uint32_t seed)
{
    // The size grows about linearly with the growth steps: estimate the step
    // size, then walk to the closest step.
    const QByteArray base = buildMail(kind, seed, 0);
    // Nothing shorter can be built, so a small target returns this mail even though it exceeds the
    // target.
    if (targetOctets <= base.size())
        return {kind, base};
    // Averaging over eight steps evens out the random paragraph lengths, and the minimum of 1
    // protects the division below. If growth 0 gives 2000 octets and growth 8 gives 6000, a step
    // is 500, and a target of 4600 starts at growth 5.
    const qsizetype stepSize = std::max<qsizetype>(1, (buildMail(kind, seed, 8).size() - base.size()) / 8);
    int growth = int((targetOctets - base.size()) / stepSize);
    QByteArray mail = buildMail(kind, seed, growth);
    while (mail.size() < targetOctets) {
        QByteArray bigger = buildMail(kind, seed, ++growth);
        // Stops when the next step would land further from the target than the current mail. With
        // a target of 4600, a mail of 4500 is kept over one of 5100. growth is then one ahead of
        // the mail, which has no effect because the loop below needs a mail above the target.
        if (bigger.size() - targetOctets > targetOctets - mail.size())
            break;
        mail = std::move(bigger);
    }
    // Handles an estimate that came out too high, walking down while the smaller mail is at least
    // as close. On a tie the smaller one wins.
    while (growth > 0 && mail.size() > targetOctets) {
        QByteArray smaller = buildMail(kind, seed, growth - 1);
        if (targetOctets - smaller.size() > mail.size() - targetOctets)
            break;
        mail = std::move(smaller);
        --growth;
    }
    return {kind, mail};
}

QList<CorpusMail> generateMailCorpusOfSize(int count, qsizetype targetOctets, std::uint32_t seed)
{
    QList<CorpusMail> mails;
    mails.reserve(count);
    // Every mail runs its own search and rebuilds whole mails on the way, so large targets cost
    // several times the generation of the result. Kinds whose shortest form exceeds the target
    // stay above it.
    for (int i = 0; i < count; ++i)
        mails.append(generateCorpusMailOfSize(static_cast<CorpusMailKind>(i % kKindCount), targetOctets,
                                              seed + std::uint32_t(i)));
    return mails;
}
