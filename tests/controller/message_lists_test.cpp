// The pure list functions: account lookup, merging, folder counts, search
// filter and the details cache.

#include "controller/account_lookup.h"
#include "controller/folder_queries.h"
#include "controller/message_details_cache.h"
#include "controller/message_merging.h"
#include "controller/message_search_index.h"
#include "controller_fakes.h"
#include "support/repeatable_random.h"

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>

TEST(FindAccount, MatchesByAccountKeyAndAnswersTheStoredSpelling)
{
    const QStringList accounts = {QStringLiteral("Ana@Example.com"), QStringLiteral("bruno@example.com")};
    const struct {
        std::optional<QString> address;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("  ANA@example.COM "), QStringLiteral("Ana@Example.com")},
        {QStringLiteral("bruno@example.com"), QStringLiteral("bruno@example.com")},
        {QStringLiteral("   "), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("carla@example.com"), std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(findAccount(accounts, c.address), c.expected) << c.address.value_or("<none>").toStdString();
    }
}

TEST(MergeMailMessageLists, IncomingCopyReplacesHeldOneAndListIsSortedByUidDescending)
{
    const MessageRef held7 = makeMessageRef(fetchedMessage(7, QStringLiteral("INBOX"), FolderNames::archive));
    const MessageRef held3 = makeMessageRef(fetchedMessage(3));
    const MessageRef sent = makeMessageRef(sentCopy(QStringLiteral("enviado")));
    const MessageRef spam7 = makeMessageRef(fetchedMessage(7, QStringLiteral("Junk")));
    // Same server key as held7, differently cased and padded mailbox.
    const MessageRef incoming7 = makeMessageRef(fetchedMessage(7, QStringLiteral(" inbox ")));
    const MessageRef incoming9 = makeMessageRef(fetchedMessage(9));
    const MessageRef negative = makeMessageRef(fetchedMessage(-1));

    const MessageList merged =
        mergeMailMessageLists({held3, sent, held7, spam7}, {incoming7, incoming9, negative});

    ASSERT_EQ(uidsOf(merged), (QList<qint64>{9, 7, 7, 3, 0}));
    EXPECT_EQ(merged[0], incoming9);
    // The replaced message keeps its place before sorting (ahead of spam 7)
    // and takes the incoming copy, folder included.
    EXPECT_EQ(merged[1], incoming7);
    EXPECT_EQ(merged[1]->folder, FolderNames::inbox);
    EXPECT_EQ(merged[2], spam7);
    EXPECT_EQ(merged[3], held3);
    EXPECT_EQ(merged[4], sent);
}

TEST(MergeMailMessageLists, MessagesWithoutIdentityAreNeverMergedWithEachOther)
{
    const MessageRef first = makeMessageRef(sentCopy(QStringLiteral("a")));
    const MessageRef second = makeMessageRef(sentCopy(QStringLiteral("a")));
    const MessageList merged = mergeMailMessageLists({first}, {second});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], second);  // incoming ones first among equals
    EXPECT_EQ(merged[1], first);
}

TEST(FolderMessageCounts, CountsTheSevenFoldersInOrderAndIgnoresOtherNames)
{
    const MessageList messages = {
        makeMessageRef(fetchedMessage(1)),
        makeMessageRef(fetchedMessage(2)),
        makeMessageRef(fetchedMessage(3, QStringLiteral("Junk"))),
        makeMessageRef(sentCopy(QStringLiteral("x"))),
        makeMessageRef(fetchedMessage(4, QStringLiteral("INBOX"), QStringLiteral("INBOX"))),
        makeMessageRef(fetchedMessage(5, QStringLiteral("INBOX"), QStringLiteral("entrada"))),
    };
    const FolderCounts expected = {
        {FolderNames::inbox, 2},   {FolderNames::favorites, 0}, {FolderNames::sent, 1},
        {FolderNames::drafts, 0},  {FolderNames::archive, 0},   {FolderNames::spam, 1},
        {FolderNames::trash, 0},
    };
    EXPECT_EQ(folderMessageCounts(messages), expected);
}

TEST(FilterMailMessages, MatchesLowerCasedSubstringsOfTheSearchedFieldsOnly)
{
    MailMessage report = fetchedMessage(1);
    report.subject = QStringLiteral("Relatório mensal");
    MailMessage withAttachment = fetchedMessage(2);
    withAttachment.attachmentNames = {QStringLiteral("Planilha-Março.xlsx")};
    MailMessage hidden = fetchedMessage(3);
    hidden.htmlBody = QStringLiteral("<p>segredo</p>");
    hidden.rawBody = QStringLiteral("X-Token: segredo");
    hidden.time = QStringLiteral("ontem");
    MailMessage bySender = fetchedMessage(4);
    bySender.sender = QStringLiteral("Zélia Souza");
    MailMessage greek = fetchedMessage(5);
    greek.subject = QStringLiteral("Proposta ΣΟΦΙΑ Ltda");
    greek.body = greek.preview = QStringLiteral("Yves Kelvin");
    MailMessage latin = fetchedMessage(6);
    latin.body = QStringLiteral("ÿves");
    const MessageList all = {makeMessageRef(report), makeMessageRef(withAttachment), makeMessageRef(hidden),
                             makeMessageRef(bySender), makeMessageRef(greek), makeMessageRef(latin)};

    const struct {
        QString query;
        QList<qint64> uids;
    } cases[] = {
        {QStringLiteral("   "), {1, 2, 3, 4, 5, 6}},
        {QStringLiteral("RELATÓRIO"), {1}},
        {QStringLiteral("relatorio"), {}},
        {QStringLiteral("planilha-março.xlsx"), {2}},
        {QStringLiteral("segredo"), {}},          // HTML and raw source are not searched
        {QStringLiteral("ontem"), {}},            // nor the time text
        {QStringLiteral("entrada"), {}},          // nor the folder
        {QStringLiteral("  zélia "), {4}},
        {QStringLiteral("r4@example"), {4}},      // sender address
        {QStringLiteral("σοφια ltda"), {5}},      // non-Latin-1 text
        {QStringLiteral("ΣΟΦΙΑ"), {5}},
        {QStringLiteral("\u212Aelvin"), {5}},     // KELVIN SIGN lower-cases to k
        {QStringLiteral("ŸVES"), {6}},            // lower-cases into Latin-1
        {QStringLiteral("ltda\nyves"), {5}},      // across two searched fields
        {QStringLiteral("assunto 6\nr6@"), {}},   // the fields are joined in their order
    };
    for (const auto &c : cases) {
        EXPECT_EQ(uidsOf(filterMailMessages(all, c.query)), c.uids) << c.query.toStdString();
    }
}

TEST(MessageDetailsCache, KeepsTheThreeNewestEntries)
{
    MessageDetailsCache cache;
    for (int uid = 1; uid <= 4; ++uid) {
        MailMessageDetails details;
        details.message = fetchedMessage(uid);
        cache.store(QStringLiteral("inbox|%1").arg(uid), details);
    }
    EXPECT_EQ(cache.keys(), (QStringList{"inbox|2", "inbox|3", "inbox|4"}));
    EXPECT_EQ(cache.find(QStringLiteral("inbox|1")), nullptr);
    ASSERT_NE(cache.find(QStringLiteral("inbox|3")), nullptr);
    EXPECT_EQ(cache.find(QStringLiteral("inbox|3"))->message.uid, 3);
}

namespace {

// The filter's definition, written the plain way: the query, trimmed and
// lower-cased, within the lower-cased searched fields joined by line breaks.
MessageList filteredByLowerCasingTheJoinedFields(const MessageList &messages, const QString &query)
{
    const QString lowered = query.trimmed().toLower();
    MessageList expected;
    for (const MessageRef &m : messages) {
        QStringList fields = {m->sender, m->senderEmail, m->subject, m->preview, m->body};
        fields += m->attachmentNames;
        if (lowered.isEmpty() || fields.join(QLatin1Char('\n')).toLower().contains(lowered)) expected.append(m);
    }
    return expected;
}

} // namespace

// The filter searches field by field and, for Latin-1 text, without copying
// it; its answers must equal those of lower-casing the joined fields.
TEST(FilterMailMessages, AgreesWithLowerCasingTheJoinedFieldsOnLatin1AndBeyond)
{
    const QString alphabet = QStringLiteral("aAbBçÇãÃéÉßµÿÀÞþσΣςİi \n");
    RepeatableRandom next(12345);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) text += alphabet[int(next() % alphabet.size())];
        return text;
    };
    MessageList messages;
    for (int i = 0; i < 200; ++i) {
        MailMessage m = fetchedMessage(i + 1);
        m.sender = randomText(6);
        m.subject = randomText(12);
        m.preview = randomText(8);
        m.body = randomText(40);
        m.attachmentNames = {randomText(5)};
        messages.append(makeMessageRef(m));
    }
    for (int round = 0; round < 300; ++round) {
        const QString query = randomText(1 + int(next() % 3));
        ASSERT_EQ(filterMailMessages(messages, query), filteredByLowerCasingTheJoinedFields(messages, query))
            << query.toStdString();
    }
}

// Server keys are compared without their text; the merge must still treat
// mailboxes as the key text does (trimmed, lower-cased, "|uid").
TEST(MergeMailMessageLists, AgreesWithMergingByServerKeyText)
{
    const QStringList mailboxes = {QStringLiteral("INBOX"), QStringLiteral(" inbox"), QStringLiteral("Inbox "),
                                   QStringLiteral("Junk"),  QStringLiteral("JUNK"),   QStringLiteral("a|1"),
                                   QStringLiteral("a"),     QString()};
    RepeatableRandom next(99);
    const auto randomList = [&](int size) {
        MessageList list;
        for (int i = 0; i < size; ++i) {
            // UIDs 11 and 1 with "a|1" and "a" would collide if the key text
            // were split anywhere but at its last "|".
            const qint64 uid = qint64(next() % 14) - 2;
            list.append(makeMessageRef(fetchedMessage(uid, mailboxes[int(next() % mailboxes.size())])));
        }
        return list;
    };
    const auto byKeyText = [](const MessageList &existing, const MessageList &incoming) {
        MessageList merged;
        QHash<QString, qsizetype> at;
        for (const MessageList *list : {&existing, &incoming}) {
            for (const MessageRef &m : *list) {
                if (m->uid < 1) continue;
                const QString key = m->mailbox.trimmed().toLower() + QLatin1Char('|') + QString::number(m->uid);
                if (at.contains(key)) {
                    merged[at.value(key)] = m;
                } else {
                    at.insert(key, merged.size());
                    merged.append(m);
                }
            }
        }
        for (const MessageList *list : {&incoming, &existing}) {
            for (const MessageRef &m : *list) {
                if (m->uid == 0) merged.append(m);
            }
        }
        std::stable_sort(merged.begin(), merged.end(), [](const MessageRef &a, const MessageRef &b) { return a->uid > b->uid; });
        return merged;
    };
    for (int round = 0; round < 200; ++round) {
        const MessageList existing = randomList(int(next() % 30));
        const MessageList incoming = randomList(int(next() % 30));
        ASSERT_EQ(mergeMailMessageLists(existing, incoming), byKeyText(existing, incoming)) << round;
    }
}

// The same agreement on longer texts and queries, so that the vector scans
// (8, 16 and 32 characters a step) meet matches, capitals and characters
// beyond Latin-1 on either side of their steps.
TEST(FilterMailMessages, AgreesWithLowerCasingTheJoinedFieldsOnLongTexts)
{
    const QString alphabet = QStringLiteral("aaaAbBoOrRçÇéÉßµÿÀÞþ -0.");
    const QString rare = QStringLiteral("σΣİ\u212A");
    RepeatableRandom next(4242);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            if (next() % 97 == 0)
                text += rare[int(next() % rare.size())];
            else
                text += alphabet[int(next() % alphabet.size())];
        }
        return text;
    };
    MessageList messages;
    for (int i = 0; i < 120; ++i) {
        MailMessage m = fetchedMessage(i + 1);
        m.subject = randomText(int(next() % 50));
        m.body = randomText(int(next() % 200));
        messages.append(makeMessageRef(m));
    }
    for (int round = 0; round < 400; ++round) {
        // Mostly pieces of the texts themselves, in other cases.
        const MessageRef &from = messages[int(next() % messages.size())];
        QString query;
        if (round % 4 != 0 && from->body.size() > 2) {
            const int start = int(next() % (from->body.size() - 1));
            query = from->body.toString().mid(start, 1 + int(next() % 12));
            query = round % 2 ? query.toUpper() : query;
        } else {
            query = randomText(1 + int(next() % 4));
        }
        ASSERT_EQ(filterMailMessages(messages, query), filteredByLowerCasingTheJoinedFields(messages, query))
            << query.toStdString();
    }
}

// A large list is searched in parts by several threads: every match of every
// part comes back, in list order, matches at the parts' edges included.
TEST(FilterMailMessages, ALargeListSearchedInPartsGivesEveryMatchInListOrder)
{
    MessageList messages;
    constexpr int count = 30001;
    for (int i = 0; i < count; ++i) {
        MailMessage m = fetchedMessage(i + 1);
        m.subject = QStringLiteral("Assunto %1").arg(i);
        // Runs of neighbours match, wherever the parts end.
        if (i % 97 < 3 || i < 2 || i >= count - 2)
            m.body = QStringLiteral("Segue o relatório trimestral.");
        messages.append(makeMessageRef(m));
    }
    MessageSearchIndex index;  // no signature: every text is read
    for (const QString &query : {QStringLiteral("RELATÓRIO"), QStringLiteral("assunto 1500")}) {
        const MessageList found = filterMailMessages(messages, query, index);
        const MessageList expected = filteredByLowerCasingTheJoinedFields(messages, query);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_EQ(found, expected) << query.toStdString();
    }
}

// With every signature made, the index rules messages out before any text is
// read; it must never rule out a match. Case mappings that change length
// (İ), leave or enter Latin-1 (ÿ/Ÿ, µ/Μ, Kelvin and Ohm signs), depend on
// context elsewhere (final sigma) or lie beyond the basic plane are searched
// for by every piece of every text, in three cases.
TEST(FilterMailMessages, IndexedFilterAgreesOnTrickyCaseMappings)
{
    const QStringList texts = {
        QStringLiteral("Straße STRASSE"),    QStringLiteral("İstanbul ISTANBUL"), QStringLiteral("i\u0307stanbul"),
        QStringLiteral("\u212Aelvin KELVIN"), QStringLiteral("\u2126hm ΩMEGA ω"),   QStringLiteral("ΣΊΣΥΦΟΣ σίσυφος"),
        QStringLiteral("ŸVES ÿves"),          QStringLiteral("µ micro Μ mu μ"),    QStringLiteral("ǅemal ǄEMAL ǆ"),
        QStringLiteral("ﬁle FILE Ⅻ ⅻ"),      QStringLiteral("𐐀𐐨 DESERET 😀a"),   QStringLiteral("ÀÞþ àÉé Ç ç"),
    };
    MessageList messages;
    qint64 uid = 0;
    for (const QString &text : texts) {
        // Each text in a field of its own, and once in the body.
        MailMessage inSubject = fetchedMessage(++uid);
        inSubject.subject = text;
        MailMessage inAttachment = fetchedMessage(++uid);
        inAttachment.attachmentNames = {QStringLiteral("a.txt"), text};
        MailMessage inBody = fetchedMessage(++uid);
        inBody.body = text;
        messages += {makeMessageRef(inSubject), makeMessageRef(inAttachment), makeMessageRef(inBody)};
    }
    MessageSearchIndex index;
    index.addMissing(messages);
    ASSERT_EQ(index.size(), messages.size());
    for (const QString &text : texts) {
        for (qsizetype from = 0; from < text.size(); ++from) {
            for (qsizetype length = 1; length <= 4 && from + length <= text.size(); ++length) {
                const QString piece = text.mid(from, length);
                for (const QString &query : {piece, piece.toUpper(), piece.toLower()}) {
                    ASSERT_EQ(filterMailMessages(messages, query, index),
                              filteredByLowerCasingTheJoinedFields(messages, query))
                        << query.toStdString();
                }
            }
        }
    }
}

// The same agreement on random lists, with characters whose lower case
// differs in length or leaves their range, for a search going query after
// query while the index makes the signatures of its list: at first for every
// other message, then for all.
TEST(FolderSearch, AgreesWithLowerCasingTheJoinedFieldsWhileSignaturesAreMade)
{
    const QString alphabet = QStringLiteral("aAbBsSkKiIßµÿŸçÇ σΣςİ\u212A\u0307\n-");
    RepeatableRandom next(777);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) text += alphabet[int(next() % alphabet.size())];
        return text;
    };
    for (int list = 0; list < 20; ++list) {
        MessageList messages, everyOther;
        for (int i = 0; i < 60; ++i) {
            MailMessage m = fetchedMessage(i + 1);
            m.sender = randomText(int(next() % 6));
            m.subject = randomText(int(next() % 20));
            m.preview = randomText(int(next() % 10));
            m.body = randomText(int(next() % 80));
            m.attachmentNames = {randomText(int(next() % 6)), randomText(int(next() % 6))};
            messages.append(makeMessageRef(m));
            if (i % 2) everyOther.append(messages.last());
        }
        MessageSearchIndex index;
        index.addMissing(everyOther);
        FolderSearch search(messages, index);
        for (int round = 0; round < 60; ++round) {
            if (round == 30) index.addMissing(messages);
            const QString query = randomText(2 + int(next() % 3));
            ASSERT_EQ(search.filter(query), filteredByLowerCasingTheJoinedFields(messages, query))
                << list << " " << round << " " << query.toStdString();
        }
    }
}

// A changed message is a new record: the filter finds it by its new text
// whether or not its signature is made yet, and the signatures of the old
// record never stand for it, even at the old record's address.
TEST(MessageSearchIndex, FindsAMessageAfterItsListChanges)
{
    MessageList messages;
    for (int uid = 1; uid <= 40; ++uid) messages.append(makeMessageRef(fetchedMessage(uid)));
    MessageSearchIndex index;
    index.addMissing(messages);
    const QString query = QStringLiteral("Orçamento aprovado");
    ASSERT_TRUE(filterMailMessages(messages, query, index).isEmpty());

    // The body changes: the new record is searched in full until its
    // signature is made, which the filter has asked for.
    messages[7] = makeMessageRef(messages[7]->copyWith({.body = QStringLiteral("ORÇAMENTO APROVADO ontem")}));
    EXPECT_EQ(uidsOf(filterMailMessages(messages, query, index)), QList<qint64>{8});
    index.waitUntilPrepared();
    EXPECT_EQ(index.size(), 41);
    EXPECT_EQ(uidsOf(filterMailMessages(messages, query, index)), QList<qint64>{8});

    // A record gone and a new one made at its address (as an allocator may).
    struct Slot {
        MailMessage message;
    };
    const auto slot = std::make_shared<Slot>();
    const auto recordIn = [](const std::shared_ptr<Slot> &at) {
        return MessageRef(&at->message, [at](const MailMessage *) {});  // an owner of its own
    };
    slot->message = fetchedMessage(99);
    MessageRef first = recordIn(slot);
    index.addMissing({first});
    first.reset();
    slot->message.body = QStringLiteral("orçamento aprovado");
    const MessageRef second = recordIn(slot);
    EXPECT_EQ(uidsOf(filterMailMessages({second}, query, index)), QList<qint64>{99});
}
