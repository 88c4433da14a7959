/*
 * Checks the mail record types and the address and period helpers by calling them on hand-written
 * values and comparing the results. Copying is tested by filling a message, copying it with some
 * fields replaced and comparing the result field by field. The remaining tests either walk a table
 * of inputs and expected outputs or probe single limits and defaults. No state passes between
 * tests, since each builds its own records. The expected texts are the Portuguese ones the records
 * return, so a wording change there has to be repeated here.
 */
#include "records/mail_records.h"

#include <gtest/gtest.h>

namespace {

// Sets each field that expectSameFields compares. A field added to the record needs a line in both
// helpers, otherwise the copy tests cannot notice that copyWith loses it.
MailMessage sampleMessage()
{
    MailMessage m;
    m.folder = "Entrada";
    m.mailbox = "INBOX";
    m.uid = 42;
    m.sender = "Ana Souza";
    m.senderEmail = "ana@example.com";
    m.subject = "Olá";
    m.preview = "p";
    m.body = QString("b");
    m.htmlBody = "<p>b</p>";
    m.rawBody = QString("raw");
    m.attachmentNames = {"a.pdf"};
    m.time = "10:00";
    m.receivedAt = "2024-03-05T10:00:00.000Z";
    m.unread = true;
    return m;
}

// Uses EXPECT rather than ASSERT so that one run reports all the differing fields instead of
// stopping at the first.
void expectSameFields(const MailMessage &a, const MailMessage &b)
{
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.mailbox, b.mailbox);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.sender, b.sender);
    EXPECT_EQ(a.senderEmail, b.senderEmail);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.preview, b.preview);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.htmlBody, b.htmlBody);
    EXPECT_EQ(a.rawBody, b.rawBody);
    EXPECT_EQ(a.attachmentNames, b.attachmentNames);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.receivedAt, b.receivedAt);
    EXPECT_EQ(a.unread, b.unread);
}

TEST(MailMessage, CopyWithoutArgumentsKeepsEveryField)
{
    const MailMessage original = sampleMessage();
    expectSameFields(original.copyWith(), original);
}

TEST(MailMessage, CopyWithChangesOnlyTheGivenFields)
{
    const MailMessage original = sampleMessage();
    MailMessage expected = original;
    expected.folder = "Arquivo";
    expectSameFields(original.copyWith({.folder = QString("Arquivo")}), expected);

    expected.preview = "np";
    expected.body = QString("nb");
    // An empty string that is given counts as a change: the sample's "<p>b</p>" must become "",
    // not be kept as if the field had been left out.
    expected.htmlBody = "";
    expected.rawBody = QString("nr");
    expectSameFields(original.copyWith({.folder = QString("Arquivo"), .preview = QString("np"),
                                        .body = QString("nb"), .htmlBody = QString(""),
                                        .rawBody = QString("nr")}),
                     expected);
}

TEST(MailMessage, SenderInitials)
{
    struct Case { QString sender; QString initials; };
    // Several words give the first character of the first and last word, so "Ana Maria Souza"
    // skips Maria and gives "AS". A single word gives its first two characters, and blank text
    // gives nothing. The no-break space in the last case must separate words too. A hex escape
    // takes in every hex digit that follows, so text starting with a to f after one needs a split
    // literal.
    const Case cases[] = {
        {"  maria  ", "MA"},
        {"Ana Maria Souza", "AS"},
        {"", ""},
        {"   ", ""},
        {"x", "X"},
        {"élodie", "ÉL"},
        // A letter with a combining accent is one user-perceived character.
        {QString::fromUtf8("e\xCC\x81va Lima"), QString::fromUtf8("E\xCC\x81L")},
        // An emoji flag (two code points, four UTF-16 units) is one character.
        {QString::fromUtf8("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7zil"), QString::fromUtf8("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7Z")},
        {QString::fromUtf8("Ana\xC2\xA0Lima"), "AL"},
    };
    for (const Case &c : cases) {
        MailMessage m;
        m.sender = c.sender;
        EXPECT_EQ(m.senderInitials(), c.initials) << c.sender.toStdString();
    }
}

TEST(MailMessage, HasAttachments)
{
    MailMessage m;
    EXPECT_FALSE(m.hasAttachments());
    m.attachmentNames = {"x"};
    EXPECT_TRUE(m.hasAttachments());
}

MailAttachment attachment(const QString &name, const QString &type, qint64 size = 0)
{
    MailAttachment a;
    a.fileName = name;
    a.mimeType = type;
    a.bytes = QByteArray(size, 'x');
    return a;
}

TEST(MailAttachment, ExtensionAndTypeLabel)
{
    struct Case { QString name; QString type; QString extension; QString label; };
    // The label prefers the extension, then the part of the type after the slash: "archive.tar.gz"
    // gives "GZ", while "README" with "application/pdf" gives "PDF". A trailing dot counts as no
    // extension, a type without a slash is used whole, and "application/octet-stream" falls back
    // to the generic word.
    const Case cases[] = {
        {"report.", "application/pdf", "", "PDF"},
        {"Photo.JPG", "image/jpeg", "jpg", "JPG"},
        {"README", "application/octet-stream", "", "Arquivo"},
        {"README", "application/pdf", "", "PDF"},
        {"README", "weird", "", "WEIRD"},
        {"archive.tar.gz", "application/gzip", "gz", "GZ"},
    };
    for (const Case &c : cases) {
        const MailAttachment a = attachment(c.name, c.type);
        EXPECT_EQ(a.extension(), c.extension) << c.name.toStdString();
        EXPECT_EQ(a.typeLabel(), c.label) << c.name.toStdString();
    }
}

TEST(MailAttachment, Flags)
{
    MailAttachment a = attachment("setup.EXE", "IMAGE/PNG", 3);
    // Upper case in the name, type and disposition, plus a parameter after the semicolon, must not
    // hide any of the flags.
    a.disposition = "INLINE; filename=x";
    EXPECT_EQ(a.length(), 3);
    EXPECT_TRUE(a.isInline());
    EXPECT_TRUE(a.isImage());
    EXPECT_TRUE(a.isPotentiallyUnsafe());
    EXPECT_TRUE(a.canPreviewImage());
    EXPECT_FALSE(attachment("x.pdf", "application/pdf").isPotentiallyUnsafe());
    // SVG is kept out of the image preview despite its image/ type.
    EXPECT_FALSE(attachment("x.svg", "image/svg+xml").canPreviewImage());
    EXPECT_TRUE(attachment("x.yml", "application/x-yaml").canPreviewText());
    EXPECT_FALSE(attachment("x.pdf", "application/pdf").canPreviewText());
}

TEST(MailAttachment, TextPreviewLimitIsTwoMebibytes)
{
    // The limit is inclusive: 2 * 1024 * 1024 = 2097152 bytes still preview, and one more byte
    // does not.
    EXPECT_TRUE(attachment("a.txt", "text/plain", 2097152).canPreviewText());
    EXPECT_FALSE(attachment("a.txt", "text/plain", 2097153).canPreviewText());
}

TEST(MailFolder, SevenFoldersInOrder)
{
    QStringList names;
    for (const MailFolder &f : MailFolder::all()) names << f.name;
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    EXPECT_EQ(names, (QStringList{"Entrada", "Favoritos", "Enviados", "Rascunhos", "Arquivo", "Spam", "Lixeira"}));
}

TEST(MailSyncPeriod, DaysLabelsAndNames)
{
    EXPECT_EQ(syncPeriodDays(MailSyncPeriod::lastWeek), 7);
    EXPECT_EQ(syncPeriodDays(MailSyncPeriod::lastMonth), 30);
    EXPECT_EQ(syncPeriodDays(MailSyncPeriod::lastYear), 365);
    // No value means no day limit, so callers must handle it apart from a number.
    EXPECT_EQ(syncPeriodDays(MailSyncPeriod::all), std::nullopt);
    EXPECT_EQ(syncPeriodLabel(MailSyncPeriod::lastMonth), QString("Último mês"));
    EXPECT_EQ(syncPeriodLabel(MailSyncPeriod::all), QString("Todas as mensagens"));
    for (MailSyncPeriod p : allSyncPeriods())
        EXPECT_EQ(syncPeriodFromName(syncPeriodName(p)), p);
    // Names match by exact case, and an unknown name yields no value.
    EXPECT_EQ(syncPeriodFromName("LastWeek"), std::nullopt);
}

TEST(TavriAccountSettings, HostForEmail)
{
    TavriAccountSettings settings;
    EXPECT_EQ(settings.hostForEmail("  Ana@Exemplo.COM.br "), QString("mail.exemplo.com.br"));
    // Blanks are trimmed around the domain as well as around the whole address.
    EXPECT_EQ(settings.smtpHostForEmail("ana@ Exemplo.com "), QString("mail.exemplo.com"));
    settings.incomingHost = "  IMAP.Exemplo.com ";
    // A configured host is trimmed, lower-cased and used without parsing the address, which is why
    // "whatever" does not throw here.
    EXPECT_EQ(settings.hostForEmail("whatever"), QString("imap.exemplo.com"));
    // The incoming host set above does not serve SMTP, so this address is still parsed and
    // rejected.
    EXPECT_THROW(settings.smtpHostForEmail("no-at-sign"), EmailFormatError);
}

TEST(TavriAccountSettings, MalformedAddressesFail)
{
    const TavriAccountSettings settings;
    for (const char *address : {"ana", "a@b@c", "ana@", "ana@   ", ""}) {
        try {
            // Reaching the line after this call means nothing was thrown. The try block is used
            // instead of EXPECT_THROW because the message text is checked too.
            settings.hostForEmail(address);
            ADD_FAILURE() << address;
        } catch (const EmailFormatError &e) {
            EXPECT_EQ(e.message, QString("Email inválido."));
        }
    }
}

TEST(TavriAccountSettings, Defaults)
{
    const TavriAccountSettings s;
    EXPECT_EQ(s.incomingPort, 993);
    EXPECT_EQ(s.smtpPort, 465);
    EXPECT_TRUE(s.smtpUseSsl);
    EXPECT_TRUE(s.incomingHost.isEmpty());
}

TEST(AccountKey, TrimsAndLowerCases)
{
    EXPECT_EQ(accountKey("  Ana.Souza@Exemplo.COM "), QString("ana.souza@exemplo.com"));
}

TEST(IsValidEmailAddress, Cases)
{
    struct Case { QString text; bool valid; };
    // Outer blanks are tolerated, but inner ones, including a no-break space or a line break, are
    // not. The domain needs a dot with text after it, so both "ana@localhost" and "ana@exemplo."
    // fail.
    const Case cases[] = {
        {"  ana@exemplo.com  ", true},
        {"a.b+c@sub.exemplo.com.br", true},
        {"Ana <ana@exemplo.com>", false},
        {"ana@localhost", false},
        {"ana@@exemplo.com", false},
        {"ana exemplo@x.com", false},
        {QString::fromUtf8("ana\xC2\xA0x@x.com"), false},
        {"ana@exemplo.com\nx", false},
        {"@exemplo.com", false},
        {"ana@exemplo.", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidEmailAddress(c.text), c.valid) << c.text.toStdString();
}

} // namespace
