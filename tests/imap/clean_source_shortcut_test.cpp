// Stored sources are cleaned again at every start and usually come back
// unchanged without the full line-by-line pass. That shortcut must never
// answer differently from the full pass.

#include "imap/fetch_parsing.h"
#include "qstring_printing.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

std::string show(const QString &text)
{
    QString shown = text;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
    return shown.toStdString();
}

} // namespace

TEST(CleanSourceShortcut, TextsNextToTheShortcutsLimits)
{
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        // Clean already: handed back as is.
        {"Subject: a\n\ncorpo", "Subject: a\n\ncorpo"},
        {"x\ry", "x\ry"},                                    // a lone CR is text
        {"texto\n* bullet", "texto\n* bullet"},              // a list item, not framing
        {"texto\n*12 FETCH x", "texto\n*12 FETCH x"},
        {"texto\nBODYguard [x]", "texto\nBODYguard [x]"},
        {"texto\nA1 no estoque", "texto\nA1 no estoque"},    // look-alike last line
        {"texto\n)x\nh1 OK", "texto\n)x\nh1 OK"},            // not a closing line before it
        {"texto\n)\n\nh1 OK", "texto\n)\n\nh1 OK"},          // a blank line in between
        {"(\n)\nfim", "(\n)\nfim"},
        {"x\u0085y", "x\u0085y"},
        // One thing to clean: each must take the full pass.
        {"x\r\ny", "x\ny"},
        {"* bullet\nx", "x"},                                // the first untagged line is protocol
        {"texto\n  body.peek[] {3}\nabc", "texto\nabc"},
        {"texto\n\tBODY[TEXT] x\nabc", "texto\nabc"},
        {"texto\n * 12 FETCH (BODY[] {3}\nabc", "texto\nabc"},
        {"texto\n)", "texto"},
        {"texto\n)  ", "texto"},
        {"texto\n)\nh1 OK", "texto"},
        {"texto\n)\na001 no", "texto"},
        {"texto\n ", "texto"},
        {"\u0085texto", "texto"},
        {"texto\u00a0", "texto"},
        {"\u3000", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleanImapFetchedMessage(u8(c.input)), u8(c.expected)) << show(u8(c.input));
}

TEST(CleanSourceShortcut, RandomTextsCleanAsTheFullPassDoes)
{
    // A text ending in a space never takes the shortcut, and the space cannot
    // change the outcome (every line test reads a prefix or allows trailing
    // blanks, and the result is trimmed): clean(t + " ") is the full pass's
    // answer for t. The same holds for one more, empty, line.
    const QString lines[] = {
        QStringLiteral("* 12 FETCH (BODY[] {30}"), QStringLiteral("BODY[TEXT] x"), QStringLiteral("body.peek["),
        QStringLiteral(")"), QStringLiteral(")  "), QStringLiteral("a001 OK done"), QStringLiteral("h1 no"),
        QStringLiteral("A1 no estoque"), QStringLiteral("Best regards"), QStringLiteral("* bullet"), QString(),
        QStringLiteral("  "), QStringLiteral("\r"), QStringLiteral("Olá"), QStringLiteral("corpo da mensagem"),
        QStringLiteral("Subject: a"), QStringLiteral("(x)"), QStringLiteral("obrigado."),
        // Framing behind white space of every kind, and look-alikes behind other characters.
        QStringLiteral("\u3000BODY[TEXT] x"), QStringLiteral("\u2028* 3 FETCH (UID 1)"), QStringLiteral("\u00a0body[] {2}"),
        QStringLiteral("\tBODY[] {1}"), QStringLiteral("\u0085BODY[] {1}"), QStringLiteral("\u007fBODY[] {1}"),
        QStringLiteral("xBODY[] {1}"),
    };
    const QString plain[] = {QStringLiteral("Olá"), QStringLiteral("corpo da mensagem"), QStringLiteral("Subject: a"),
                             QStringLiteral("Best regards"), QStringLiteral("(x)"), QStringLiteral("A1 no estoque")};
    std::mt19937 random(1215);
    int unchanged = 0, changed = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        if (random() % 4 == 0)
            text += QStringLiteral(" ");
        const int count = 1 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += random() % 3 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
            // Plain lines more often, so that many texts are clean already.
            text += random() % 2 == 0 ? plain[random() % std::size(plain)] : lines[random() % std::size(lines)];
        }
        if (random() % 4 == 0)
            text += QStringLiteral(" ");

        const QString cleaned = cleanImapFetchedMessage(text);
        ASSERT_EQ(cleaned, cleanImapFetchedMessage(text + QStringLiteral(" "))) << show(text);
        ASSERT_EQ(cleaned, cleanImapFetchedMessage(text + QStringLiteral("\n"))) << show(text);
        (cleaned == text ? unchanged : changed)++;
    }
    // Both outcomes were met often.
    EXPECT_GT(unchanged, 1000);
    EXPECT_GT(changed, 1000);
}

TEST(CleanSourceShortcut, OctetCheckAnswersAsTheTextCheck)
{
    // Stored sources are read as Latin-1 octets and judged without widening
    // them: that answer must be the text shortcut's, which hands the very
    // same text back. Lines of many lengths put the line starts at every
    // place of the sixteen-octet blocks.
    const QString lines[] = {
        QStringLiteral("* 12 FETCH (BODY[] {30}"), QStringLiteral("BODY[TEXT] x"), QStringLiteral("body.peek["),
        QStringLiteral(")"), QStringLiteral(")  "), QStringLiteral("a001 OK done"), QStringLiteral("H1 no"),
        QStringLiteral("A1 no estoque"), QStringLiteral("Best regards"), QStringLiteral("* bullet"), QString(),
        QStringLiteral("  "), QStringLiteral("\r"), QStringLiteral("x\ry"), QStringLiteral("(x)"),
        QStringLiteral("\u00a0body[] {2}"), QStringLiteral("\tBODY[] {1}"), QStringLiteral("\u0085BODY[] {1}"),
        QStringLiteral("\u007fBODY[] {1}"), QStringLiteral("\u00e9BODY[] {1}"), QStringLiteral(" * 3 FETCH (UID 1)"),
        QStringLiteral("xBODY[] {1}"), QStringLiteral("Ol\u00e1, tudo bem? A not\u00edcia \u00e9 esta."),
    };
    std::mt19937 random(2718);
    int clean = 0, notClean = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        if (random() % 8 == 0)
            text += lines[random() % std::size(lines)];
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i) {
            if (!text.isEmpty())
                text += random() % 5 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
            if (random() % 3 == 0)
                text += lines[random() % std::size(lines)];
            else
                text += QString(1 + int(random() % 40), QChar(u'a' + int(random() % 26))) + QStringLiteral(" fim.");
        }
        if (random() % 8 == 0)
            text += QStringLiteral(" ");

        const bool textShortcut = cleanImapFetchedMessage(text).constData() == text.constData();
        ASSERT_EQ(isCleanFetchedSource(text.toLatin1()), textShortcut) << show(text);
        (textShortcut ? clean : notClean)++;
    }
    EXPECT_GT(clean, 1000);
    EXPECT_GT(notClean, 1000);
}
