// The whole conversation against a scripted TLS server: the commands it sends
// with their tags, and the result for each way it can end.
#include "imap/imap_authenticator.h"
#include "scripted_server_options.h"

#include "imap/fetch_parsing.h"
#include "support/qt_gtest_printers.h"
#include "support/run_task.h"
#include "support/scripted_imap_server.h"
#include "support/test_certificates.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// 2024-03-15 10:00 local time.
QDateTime fixedNow()
{
    // With syncPeriodDays set to 7, this day gives the "SINCE 8-Mar-2024" that the inbox page test
    // expects, so the two must change together.
    return QDateTime(QDate(2024, 3, 15), QTime(10, 0));
}

// A host set here means none has to be derived from the email address. The fields left alone keep
// their defaults, while expectFailure compares with a wholly default object, so a failed login
// must not hand these settings back.
TavriAccountSettings settingsFor(quint16 port)
{
    TavriAccountSettings settings;
    settings.incomingHost = QStringLiteral("127.0.0.1");
    settings.incomingPort = port;
    return settings;
}

TavriLoginRequest requestFor(quint16 port)
{
    TavriLoginRequest request;
    request.email = QStringLiteral("ana@example.com");
    request.password = QStringLiteral("s3gredo\"\\");
    request.settings = settingsFor(port);
    return request;
}

// A server that answers by command name; "TAG" in a reply stands for the
// command's tag. Commands without a rule get no answer.
using Rules = QList<std::pair<QByteArray, QByteArray>>;

// Rules are tried in list order and the first whose prefix starts the command wins. The lambda
// holds its own copy of the list, because the server goes on calling it after the caller's
// temporary list is gone.
void answerBy(ScriptedImapServer &server, Rules rules)
{
    server.setResponder([rules](const QByteArray &line) -> ServerSteps {
        // The first space ends the tag: "a003 UID SEARCH ALL" splits into "a003" and "UID SEARCH
        // ALL". That is why the rules for UID commands name both words.
        const qsizetype space = line.indexOf(' ');
        const QByteArray tag = line.left(space);
        const QByteArray command = line.mid(space + 1);
        for (const auto &[prefix, reply] : rules) {
            if (command.startsWith(prefix)) {
                // replace() edits in place, so it works on a copy and the rule stays intact for
                // the next command. Each "TAG" in the reply is replaced, including one inside
                // message text, so test messages must not contain that word.
                QByteArray text = reply;
                return {ServerStep::send(text.replace("TAG", tag))};
            }
        }
        // With no steps the client is left waiting. The "never answered" rows depend on this, and
        // a command a test did not foresee shows up as a failed login.
        return {};
    });
}

const QByteArray loginOk = "TAG OK logged in\r\n";
const QByteArray logoutOk = "* BYE\r\nTAG OK bye\r\n";

// Builds one FETCH response whose literal size is counted from the message itself, so the two
// cannot disagree. For the subject "um" the message has 13 + 13 + 2 + 7 = 35 bytes, announced as
// {35}. The UID also serves as the sequence number.
QByteArray fetchBlock(int uid, const QByteArray &subject)
{
    const QByteArray message = "Subject: " + subject + "\r\nFrom: a@b.c\r\n\r\ncorpo\r\n";
    return "* " + QByteArray::number(uid) + " FETCH (UID " + QByteArray::number(uid)
           + " INTERNALDATE \"01-Mar-2024 10:00:00 +0000\" BODY[]<0> {" + QByteArray::number(message.size())
           + "}\r\n" + message + ")\r\n";
}

// Keeps the order in which the lines arrived, so comparing with an expected list checks the
// sequence of commands as well as their text.
QStringList commandsOf(const ScriptedImapServer &server)
{
    QStringList commands;
    for (const QByteArray &line : server.receivedLines())
        commands.append(QString::fromUtf8(line));
    return commands;
}

// Builds a new authenticator for each login, so no state passes from one case to the next, and
// waits for the task to end. The fixed clock keeps the search date the same on every run.
TavriLoginResult runLogin(TavriLoginRequest request, ImapConnectionOptions options = scriptedServerOptions())
{
    TavriImapAuthenticator authenticator(std::move(options), &fixedNow);
    return runTask(authenticator.login(std::move(request)));
}

// A failed login may carry nothing but its message: no credentials, no settings and no messages,
// even if some had already been fetched when it failed.
void expectFailure(const TavriLoginResult &result, const QString &message)
{
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, message);
    EXPECT_FALSE(result.email.has_value());
    EXPECT_FALSE(result.password.has_value());
    EXPECT_EQ(result.settings, TavriAccountSettings());
    EXPECT_TRUE(result.messages.isEmpty());
}

// Global because a Qt message handler is a plain function pointer and cannot carry a list of its
// own.
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Other message types are dropped rather than passed on, so debug output is silent while a
    // capture is active.
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

// Must be alive while the login runs. The list is cleared before the handler goes in, so each
// capture counts from zero; a nested capture would wipe what the outer one had collected.
struct WarningCapture {
    WarningCapture() { g_warnings.clear(), previous = qInstallMessageHandler(collectWarnings); }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

TEST(TavriImapAuthenticator, InboxPageSendsTheFixedConversationAndReturnsTheParsedFetch)
{
    ScriptedImapServer server;
    QByteArray searchReply = "* SEARCH";
    for (int uid = 1; uid <= 45; ++uid)
        searchReply += " " + QByteArray::number(uid);
    // The server returns two of the twenty messages asked for. The login still succeeds, with just
    // those two.
    const QByteArray fetchReply = fetchBlock(42, "um") + fetchBlock(43, "dois") + "TAG OK fetched\r\n";
    answerBy(server, {{"LOGIN", loginOk},
                      {"SELECT", "* 45 EXISTS\r\n* OK [UIDVALIDITY 7]\r\nTAG OK [READ-WRITE]\r\n"},
                      {"UID SEARCH", searchReply + "\r\nTAG OK\r\n"},
                      {"UID FETCH", fetchReply},
                      {"LOGOUT", logoutOk}});
    TavriLoginRequest request = requestFor(server.port());
    request.syncPeriodDays = 7;
    request.knownUids = {44, 45, 30};

    const TavriLoginResult result = runLogin(request);

    // The search finds UIDs 1 to 45. Without the known 30, 44 and 45 there are 42 left, and the
    // page takes the highest twenty: 23 to 43 without 30. SELECT and SEARCH share the tag a003,
    // the page fetch uses h1, and a002 is missing because it belongs to LIST, which the inbox does
    // not need.
    EXPECT_EQ(commandsOf(server),
              (QStringList{R"(a001 LOGIN "ana@example.com" "s3gredo\"\\")", R"(a003 SELECT "INBOX")",
                           "a003 UID SEARCH SINCE 8-Mar-2024",
                           "h1 UID FETCH 23,24,25,26,27,28,29,31,32,33,34,35,36,37,38,39,40,41,42,43 "
                           "(UID INTERNALDATE BODY.PEEK[]<0.32000>)",
                           "a004 LOGOUT"}));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.message, "Conta adicionada com sucesso.");
    EXPECT_EQ(result.email, request.email);
    EXPECT_EQ(result.password, request.password);
    EXPECT_EQ(result.settings, request.settings);

    // Rebuilds the reply as lines with the real tag in place. The text ends in CRLF, so split()
    // leaves an empty last entry, which has to go. The expected messages then come from the parser
    // itself: this test checks that the reply reaches it whole and with the right folder names,
    // not the parsing rules.
    QStringList collected = QString::fromLatin1(fetchReply).replace("TAG", "h1").split("\r\n");
    collected.removeLast();
    const QList<MailMessage> expected = parseFetchedMessages(collected, "Entrada", "INBOX");
    // Stops the test on a mismatch, since the loop below indexes both lists by the same counter.
    ASSERT_EQ(result.messages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.messages[i].uid, expected[i].uid);
        EXPECT_EQ(result.messages[i].rawBody, expected[i].rawBody);
        EXPECT_EQ(result.messages[i].folder, "Entrada");
        EXPECT_EQ(result.messages[i].mailbox, "INBOX");
    }
}

TEST(TavriImapAuthenticator, BodyLineThatLooksLikeAFetchResponseStaysInItsMessage)
{
    const QByteArray body = "Subject: Registro\r\nFrom: a@b.c\r\n\r\nO servidor respondeu:\r\n"
                            "* 2 FETCH (FLAGS (\\Seen))\r\ne depois parou.\r\n";
    // The sequence number is 2, the same as in the body line that imitates a response, so the
    // number cannot tell them apart. Just the announced literal size shows where the body ends.
    const QByteArray fetchReply = fetchBlock(41, "um") + "* 2 FETCH (UID 42 INTERNALDATE \"01-Mar-2024 10:00:00 +0000\" "
                                  "BODY[]<0> {" + QByteArray::number(body.size()) + "}\r\n" + body + ")\r\n"
                                  + "TAG OK fetched\r\n";
    ScriptedImapServer server;
    answerBy(server, {{"LOGIN", loginOk},
                      {"SELECT", "* 2 EXISTS\r\nTAG OK\r\n"},
                      {"UID SEARCH", "* SEARCH 41 42\r\nTAG OK\r\n"},
                      {"UID FETCH", fetchReply},
                      {"LOGOUT", logoutOk}});

    const TavriLoginResult result = runLogin(requestFor(server.port()));

    ASSERT_TRUE(result.success) << result.message.toStdString();
    ASSERT_EQ(result.messages.size(), 2);
    // UID 42 comes first although the server sent it second and both messages have the same
    // INTERNALDATE.
    const MailMessage &message = result.messages[0];
    EXPECT_EQ(message.uid, 42);
    EXPECT_EQ(result.messages[1].uid, 41);
    EXPECT_EQ(message.subject, "Registro");
    // The raw text keeps its headers, but CRLF has become LF and the final line break is gone.
    EXPECT_EQ(message.rawBody, "Subject: Registro\nFrom: a@b.c\n\nO servidor respondeu:\n"
                               "* 2 FETCH (FLAGS (\\Seen))\ne depois parou.");
    // The body has lost its headers, and its line breaks have become single spaces.
    EXPECT_EQ(message.body, "O servidor respondeu: * 2 FETCH (FLAGS (\\Seen)) e depois parou.");
    // Flags are read from the response, never from the message text.
    EXPECT_TRUE(message.unread);
}

TEST(TavriImapAuthenticator, BrokenFetchRepliesEndTheConversationAtOnce)
{
    // Production time limits: none of these may end by running into one.
    // Flooding rows: a server that announces a literal and then never stops.
    QByteArray lines;
    // Well-formed lines with no tagged completion among them, so a client that waited for the end
    // of this reply would read forever.
    while (lines.size() < 16 * 1024)
        lines += "* 1 FETCH (UID 5 FLAGS (\\Seen))\r\n";
    const char *connection =
        "Não foi possível conectar ao servidor deste email. Verifique o email, a internet e tente novamente.";
    const char *other = "Erro ao adicionar a conta. Confira os dados e tente novamente.";
    struct Case {
        const char *name;
        // Selects the fetch of one whole message through onlyUid instead of the inbox page. The
        // two accept literals of different sizes.
        bool wholeMessage;
        ServerSteps fetchReply;
        const char *message;
        bool logged;
    };
    // The sizes sit around the limits. 32001 is one byte more than the 32000 a page fetch asks
    // for, and 4194305 is one more than 4 MiB. 3000000 is under that cap, so there the literal is
    // accepted and the flood has to be stopped later. Replies that break the rules are logged; a
    // closed connection is not, and has its own message.
    const Case cases[] = {
        {"page: flood after the literals", false,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[]<0> {10}\r\n0123456789)\r\n"), ServerStep::flood(lines)}, other,
         true},
        {"page: literal over the partial size", false,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[]<0> {32001}\r\n")}, other, true},
        {"whole message: literal over the cap", true,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {4194305}\r\n")}, other, true},
        {"whole message: flood inside the literal", true,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {3000000}\r\n"), ServerStep::flood(QByteArray(16384, 'x'))},
         other, true},
        {"page: connection closed mid-literal", false,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[]<0> {300}\r\nSubject: x\r\n\r\ncor"), ServerStep::close()},
         connection, false},
        {"whole message: connection closed mid-line", true,
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {3}\r\nabc)\r\nTAG O"), ServerStep::close()}, connection,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        const ServerSteps fetchReply = c.fetchReply;
        // Written out instead of using answerBy because a FETCH reply here is a series of steps,
        // such as send then flood or close, and a rule holds just bytes to send.
        server.setResponder([fetchReply](const QByteArray &line) -> ServerSteps {
            const QByteArray tag = line.left(line.indexOf(' '));
            if (line.contains(" LOGIN "))
                return {ServerStep::send(tag + " OK\r\n")};
            if (line.contains(" SELECT "))
                return {ServerStep::send("* 9 EXISTS\r\n" + tag + " OK\r\n")};
            if (line.contains(" UID SEARCH "))
                return {ServerStep::send("* SEARCH 5\r\n" + tag + " OK\r\n")};
            if (line.contains(" UID FETCH ")) {
                ServerSteps steps = fetchReply;
                // In the last row "TAG O" becomes "a003 O", a completion cut before its line end,
                // which must not be taken for an OK.
                for (ServerStep &step : steps)
                    step.bytes.replace("TAG", tag);
                return steps;
            }
            return {ServerStep::send("* BYE\r\n" + tag + " OK\r\n")};
        });
        ImapConnectionOptions options = scriptedServerOptions();
        options.limits = ImapTimeLimits{};
        options.maxReplyMemory = 8 * 1024 * 1024;
        TavriLoginRequest request = requestFor(server.port());
        if (c.wholeMessage)
            request.onlyUid = 5;
        WarningCapture warnings;

        const TavriLoginResult result = runLogin(request, options);

        expectFailure(result, QString::fromUtf8(c.message));
        // After a broken reply the client can no longer tell where the next response starts, so it
        // ends without a LOGOUT.
        EXPECT_FALSE(commandsOf(server).contains("a004 LOGOUT"));
        // The limit is 8 MiB + 16 MiB = 24 MiB. The server can write more than the client keeps
        // before it notices the end, but a client that went on reading would pass this bound.
        EXPECT_LT(server.floodedBytes(), options.maxReplyMemory + 16 * 1024 * 1024);
        EXPECT_EQ(g_warnings.size(), c.logged ? 1 : 0);
    }
}

TEST(TavriImapAuthenticator, WhatIsSearchedAndFetchedDependsOnTheRequest)
{
    struct Case {
        const char *name;
        std::function<void(TavriLoginRequest &)> adjust;
        Rules rules;
        QStringList commandsAfterLogin;
    };
    // LIST, under the tag a002, is sent just when a spam mailbox has to be found. The \Junk flag
    // beats "INBOX.spam", though that is listed first, and the quotes in the chosen name are
    // unescaped from LIST and escaped again for SELECT. In the last row the search returns 0 and
    // -2, which are not valid UIDs, so no fetch follows.
    const Case cases[] = {
        {"no period searches everything; nothing new fetches nothing",
         [](TavriLoginRequest &r) { r.knownUids = {1, 2}; },
         {{"SELECT", "* 2 EXISTS\r\nTAG OK\r\n"}, {"UID SEARCH", "* SEARCH 1 2\r\nTAG OK\r\n"}},
         {R"(a003 SELECT "INBOX")", "a003 UID SEARCH ALL", "a004 LOGOUT"}},
        {"empty mailbox sends no SEARCH", [](TavriLoginRequest &r) { r.syncPeriodDays = 30; },
         {{"SELECT", "* 0 EXISTS\r\nTAG OK\r\n"}},
         {R"(a003 SELECT "INBOX")", "a004 LOGOUT"}},
        {"spam: flagged mailbox chosen over an earlier name match",
         [](TavriLoginRequest &r) { r.folderKind = ImapFolderKind::spam; },
         {{"LIST", "* LIST () \".\" \"INBOX.spam\"\r\n* LIST (\\Junk) \".\" \"Lixo \\\"eletronico\\\"\"\r\n"
                   "TAG OK\r\n"},
          {"SELECT", "* 0 EXISTS\r\nTAG OK\r\n"}},
         {R"(a002 LIST "" "*")", "a003 SELECT \"Lixo \\\"eletronico\\\"\"", "a004 LOGOUT"}},
        {"spam without a spam mailbox logs out at once",
         [](TavriLoginRequest &r) { r.folderKind = ImapFolderKind::spam; },
         {{"LIST", "* LIST () \"/\" \"INBOX\"\r\nTAG OK\r\n"}},
         {R"(a002 LIST "" "*")", "a004 LOGOUT"}},
        {"a given mailbox is selected without LIST",
         [](TavriLoginRequest &r) {
             r.folderKind = ImapFolderKind::spam;
             r.mailboxName = QStringLiteral("Junk");
         },
         {{"SELECT", "* 1 EXISTS\r\nTAG OK\r\n"}, {"UID SEARCH", "* SEARCH 0 -2\r\nTAG OK\r\n"}},
         {R"(a003 SELECT "Junk")", "a003 UID SEARCH ALL", "a004 LOGOUT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        // Rows list just the replies that vary. A SEARCH sent for an empty mailbox would find no
        // rule, get no answer and fail the login.
        Rules rules = c.rules;
        rules.prepend({"LOGIN", loginOk});
        rules.append({"LOGOUT", logoutOk});
        answerBy(server, rules);
        TavriLoginRequest request = requestFor(server.port());
        c.adjust(request);

        const TavriLoginResult result = runLogin(request);

        // Finding nothing to fetch, or no spam mailbox at all, still counts as a successful login.
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.message, "Conta adicionada com sucesso.");
        EXPECT_TRUE(result.messages.isEmpty());
        // Skips the LOGIN line, which the inbox page test checks in full.
        EXPECT_EQ(commandsOf(server).mid(1), c.commandsAfterLogin);
    }
}

TEST(TavriImapAuthenticator, FetchByUidFetchesTheWholeMessageFromTheGivenMailbox)
{
    struct Case {
        const char *mailbox;
        const char *folder;
    };
    // "inbox" in any letter case gives the folder "Entrada", but SELECT and the message's mailbox
    // keep the spelling that was passed in.
    const Case cases[] = {{"inbox", "Entrada"}, {"INBOX", "Entrada"}, {"Junk", "Spam"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mailbox);
        ScriptedImapServer server;
        const QByteArray fetchReply = fetchBlock(7, "inteira") + "TAG OK\r\n";
        answerBy(server, {{"LOGIN", loginOk},
                          {"SELECT", "* 3 EXISTS\r\nTAG OK\r\n"},
                          {"UID FETCH", fetchReply},
                          {"LOGOUT", logoutOk}});
        TavriImapAuthenticator authenticator(scriptedServerOptions(), &fixedNow);

        const TavriLoginResult result = runTask(authenticator.fetchMessageByUid(
            "ana@example.com", c.mailbox, "pw", settingsFor(server.port()), 7));

        EXPECT_TRUE(result.success);
        // With the UID known there is no SEARCH. The fetch has no <0.32000> range, so it asks for
        // the whole message, and it uses the tag a003 rather than the page's h1.
        EXPECT_EQ(commandsOf(server).mid(1),
                  (QStringList{QStringLiteral("a003 SELECT \"%1\"").arg(c.mailbox),
                               "a003 UID FETCH 7 (UID INTERNALDATE BODY.PEEK[])", "a004 LOGOUT"}));
        QStringList collected = QString::fromLatin1(fetchReply).replace("TAG", "a003").split("\r\n");
        collected.removeLast();
        const QList<MailMessage> expected = parseFetchedMessages(collected, c.folder, c.mailbox);
        ASSERT_EQ(result.messages.size(), expected.size());
        for (const MailMessage &message : result.messages) {
            EXPECT_EQ(message.folder, c.folder);
            EXPECT_EQ(message.mailbox, c.mailbox);
        }
    }
}

TEST(TavriImapAuthenticator, EachWayOfFailingHasItsMessage)
{
    struct Case {
        const char *name;
        Rules rules;
        const char *message;
        bool logoutSent;
    };
    const char *wrong = "Email ou senha incorretos. Confira os dados e tente novamente.";
    const char *unconfirmed = "Não foi possível confirmar a conta. Tente novamente.";
    const char *slow = "O servidor demorou para responder. Verifique sua internet e tente novamente.";
    // The second row shows that an untagged BAD does not end the command and that the tagged
    // status is matched in any letter case. In the last row the fetch has worked, but "* BYE"
    // without a tagged OK does not complete LOGOUT, so the login fails and its message is dropped.
    const Case cases[] = {
        {"LOGIN refused", {{"LOGIN", "TAG NO [AUTHENTICATIONFAILED] nope\r\n"}}, wrong, false},
        {"LOGIN bad, lower case", {{"LOGIN", "* BAD hmm\r\na001 bad syntax\r\n"}}, wrong, false},
        {"LOGIN neither OK nor refused", {{"LOGIN", "TAG PREAUTH odd\r\n"}}, unconfirmed, false},
        {"LOGIN never answered", {}, slow, false},
        {"SELECT never answered", {{"LOGIN", loginOk}}, slow, false},
        {"LOGOUT never answered, fetched messages dropped",
         {{"LOGIN", loginOk},
          {"SELECT", "* 1 EXISTS\r\nTAG OK\r\n"},
          {"UID SEARCH", "* SEARCH 5\r\nTAG OK\r\n"},
          {"UID FETCH", fetchBlock(5, "x") + "TAG OK\r\n"},
          {"LOGOUT", "* BYE\r\n"}},
         slow,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        answerBy(server, c.rules);

        const TavriLoginResult result = runLogin(requestFor(server.port()));

        expectFailure(result, QString::fromUtf8(c.message));
        EXPECT_EQ(commandsOf(server).contains("a004 LOGOUT"), c.logoutSent);
        // Shows that the server was reached, so the failure comes from the conversation and not
        // from connecting.
        EXPECT_TRUE(server.receivedLines().size() > 0);
    }
}

TEST(TavriImapAuthenticator, ConnectionFailuresHaveTheirMessages)
{
    // The probe takes a free port from the system and releases it at the end of the block, which
    // leaves a port number with nobody listening.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ScriptedImapServer untrusted(ScriptedImapServer::Certificate::untrusted);
    ScriptedImapServer byeGreeting;
    byeGreeting.setGreeting({ServerStep::send("* BYE too busy\r\n")});
    ScriptedImapServer brokenStream;
    // LOGIN succeeds, then the next command is answered with a damaged stream, so the error
    // strikes in the middle of a session that was working.
    brokenStream.setResponder([](const QByteArray &line) -> ServerSteps {
        if (line.startsWith("a001"))
            return {ServerStep::send("a001 OK\r\n")};
        return {ServerStep::corruptStream()};
    });

    struct Case {
        const char *name;
        quint16 port;
        const char *message;
        bool logged;
    };
    // A BYE greeting gives the same message as a server that is too slow. The read error is the
    // one row with no message of its own: it falls back to the general text and is logged.
    const Case cases[] = {
        {"closed port", closedPort,
         "Não foi possível conectar ao servidor deste email. Verifique o email, a internet e tente novamente.",
         false},
        {"untrusted certificate", untrusted.port(), "Falha na conexão segura com o servidor. Tente novamente.",
         false},
        {"BYE greeting", byeGreeting.port(),
         "O servidor demorou para responder. Verifique sua internet e tente novamente.", false},
        {"read error after LOGIN", brokenStream.port(),
         "Erro ao adicionar a conta. Confira os dados e tente novamente.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        const TavriLoginResult result = runLogin(requestFor(c.port));
        expectFailure(result, QString::fromUtf8(c.message));
        if (c.logged) {
            // Must stop the test when the list is empty, because first() needs an element.
            ASSERT_EQ(g_warnings.size(), 1);
            EXPECT_TRUE(g_warnings.first().startsWith("Tavri IMAP login failed: "));
        } else {
            EXPECT_TRUE(g_warnings.isEmpty());
        }
    }
}

TEST(TavriImapAuthenticator, InputThatCannotBeSentFailsBeforeConnecting)
{
    struct Case {
        const char *name;
        QString email;
        QString password;
        std::optional<QString> mailbox;
        const char *message;
        bool logged;
    };
    const char *other = "Erro ao adicionar a conta. Confira os dados e tente novamente.";
    // A quoted string cannot hold CR, LF or NUL. Sent as it is, the password "pw\r\na002 LOGOUT"
    // would end the LOGIN line early and start a second command. Bad addresses get a message for
    // the user and no log entry; the other rows get the general message and one warning.
    const Case cases[] = {
        {"address without a domain", "ana", "pw", std::nullopt, "Informe um email válido para continuar.", false},
        {"address with two @", "a@b@c", "pw", std::nullopt, "Informe um email válido para continuar.", false},
        {"password with a line break", "ana@example.com", "pw\r\na002 LOGOUT", std::nullopt, other, true},
        {"password with NUL", "ana@example.com", QString("pw") + QChar(0), std::nullopt, other, true},
        {"address with LF", "ana\n@example.com", "pw", std::nullopt, other, true},
        {"mailbox with CR", "ana@example.com", "pw", "Junk\rX", other, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        // The server is ready to accept the login, so input that slipped through would show up as
        // a handshake and received bytes.
        answerBy(server, {{"LOGIN", loginOk}, {"LOGOUT", logoutOk}});
        TavriLoginRequest request = requestFor(server.port());
        // Only a derived host can fail, so the bad-address rows leave the host empty.
        if (!c.email.contains('@') || c.email.count('@') > 1)
            request.settings.incomingHost.clear();
        request.email = c.email;
        request.password = c.password;
        request.mailboxName = c.mailbox;
        WarningCapture warnings;

        const TavriLoginResult result = runLogin(request);

        expectFailure(result, QString::fromUtf8(c.message));
        // The input is checked before any connection is made, so not even a TLS handshake may take
        // place.
        EXPECT_EQ(server.handshakesCompleted(), 0);
        EXPECT_TRUE(server.receivedBytes().isEmpty());
        if (c.logged) {
            ASSERT_EQ(g_warnings.size(), 1);
            EXPECT_TRUE(g_warnings.first().startsWith("Tavri IMAP login failed: "));
            // The warning may say what went wrong but must not quote the password.
            EXPECT_FALSE(g_warnings.first().contains(c.password));
        } else {
            EXPECT_TRUE(g_warnings.isEmpty());
        }
    }
}
