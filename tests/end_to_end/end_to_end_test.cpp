// A first start of the application as it is composed for real: the account
// form's manual configuration logs in to Dovecot and checks SMTP, mail
// arrives, a message with an attachment is read raw, its attachment
// previewed and saved, a reply with an attachment goes out through the SMTP
// server, a refused recipient keeps the composer as it was, and a second
// start finds the account, its password in the keyring (in no file), the
// messages, the sent copy and the theme.

#include "app/app_composition.h"
#include "harness/form_fakes.h"
#include "harness/home_screen_harness.h"
#include "support/dovecot_test_server.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// smtpServer() fills this by position, so the order of the fields is part of the contract: moving
// one means moving the matching value there.
struct SmtpServer {
    QString user;
    QString password;
    int implicitPort = 0;
    QString ca;
    QString mailDir;
};

// Nothing comes back only when the state file cannot be opened. A file that opens but does not
// parse gives an empty object, hence empty strings and port 0 rather than nullopt.
std::optional<SmtpServer> smtpServer()
{
    QFile file(QStringLiteral(SMTP_TEST_STATE_DIR "/state.json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    return SmtpServer{state[QStringLiteral("user")].toString(), state[QStringLiteral("password")].toString(),
                      state[QStringLiteral("ports")][QStringLiteral("implicit")].toInt(),
                      state[QStringLiteral("ca")].toString(), state[QStringLiteral("mailDir")].toString()};
}

// `n` sets the subject, the Message-ID and the age in hours, so a larger number is an older
// message and messages with different numbers have different IDs.
QByteArray recentMessage(int n)
{
    // The first arg() replaces %1 in all three places, the second then takes %2. The date is
    // relative to now, which keeps the messages recent whenever the test runs.
    return QStringLiteral("From: Carla Dias <carla@exemplo.com.br>\r\nTo: remetente@tavri.test\r\n"
                          "Subject: Proposta %1\r\nDate: %2\r\nMessage-ID: <e2e-%1@tavri.test>\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\nSegue a proposta número %1.\r\n")
        .arg(n)
        .arg(QDateTime::currentDateTimeUtc().addSecs(-3600 * n).toString(Qt::RFC2822Date))
        .toUtf8();
}

// A message with a text attachment, the newest of the mailbox.
QByteArray messageWithAttachment(const QString &marker)
{
    // Dated 600 seconds ago, it is newer than recentMessage(1), which is 3600 seconds old; that
    // puts it in row 0. The three values go into one arg() call, so text inside the marker is not
    // taken for a placeholder. The attachment is base64 of UTF-8 text ending in a newline, and the
    // saved file is later compared with exactly that text.
    return QStringLiteral("From: Bruno Lima <bruno@exemplo.com.br>\r\nTo: remetente@tavri.test\r\n"
                          "Subject: Notas %1\r\nDate: %2\r\nMessage-ID: <e2e-notas@tavri.test>\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"fronteira\"\r\n\r\n"
                          "--fronteira\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "As notas da reunião seguem em anexo.\r\n"
                          "--fronteira\r\nContent-Type: text/plain; charset=utf-8; name=\"notas.txt\"\r\n"
                          "Content-Disposition: attachment; filename=\"notas.txt\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n%3\r\n--fronteira--\r\n")
        .arg(marker, QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::RFC2822Date),
             QString::fromLatin1(QStringLiteral("Pauta: orçamento e prazos.\n").toUtf8().toBase64()))
        .toUtf8();
}

// Files under `directory` (recursively) whose bytes contain `secret`.
QStringList filesContaining(const QString &directory, const QByteArray &secret)
{
    QStringList found;
    // Hidden and system entries are asked for explicitly, since the iterator would otherwise leave
    // out dotfiles. A directory that does not exist yields no files and so an empty result.
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) found.append(file.fileName());
    }
    return found;
}

// Messages the SMTP server received whose subject contains `marker`.
QList<QJsonObject> receivedWith(const QString &mailDir, const QString &marker)
{
    QList<QJsonObject> found;
    for (const QFileInfo &entry : QDir(mailDir).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        // A record without a structure or a subject reads as an empty string here, so it does not
        // match a marker and needs no check of its own.
        if (record[QStringLiteral("structure")][QStringLiteral("subject")].toString().contains(marker))
            found.append(record);
    }
    return found;
}

// The profile and the options outlive the application object: stopApp() followed by startApp()
// composes a new application over the same files, which is what makes the second start a restart.
class EndToEnd : public HomeScreenTest {
protected:
    // Declared before `app`, so it is destroyed after it; the directory is removed only once
    // nothing of the application is left to write there.
    QTemporaryDir profile;
    AppCompositionOptions options;
    // Kept here as well as in the options, so that the test can set the next answer while the
    // application is running.
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    std::unique_ptr<AppComposition> app;

    void startApp()
    {
        app = std::make_unique<AppComposition>(options);
        // A borrowed pointer into `app`. It is set before start() so that the harness already
        // looks at this session when the window is awaited.
        externalSession = &app->session();
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // Restoring goes on after start() returns. Callers may compare accounts and messages right
        // after startApp() because of this wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return home()->restored(); }, 10000));
    }
    void stopApp()
    {
        // Cleared before the application goes, so the harness does not hold a pointer to a
        // destroyed session.
        externalSession = nullptr;
        app.reset();
    }
    void TearDown() override
    {
        // Also covers a test that an ASSERT ended halfway; when the application was already
        // stopped, the reset does nothing.
        stopApp();
        HomeScreenTest::TearDown();
    }
    // Scrolls the flickable around `name` (a sheet taller than the window)
    // until the item is in view, as a user would, then clicks it.
    void tap(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << "no visible item " << name.toStdString();
        // The walk goes on to the root, so with nested flickables the inner one is scrolled first
        // and the outer one then works with the new position.
        for (QQuickItem *above = target->parentItem(); above; above = above->parentItem()) {
            if (!above->inherits("QQuickFlickable")) continue;
            auto *content = qvariant_cast<QQuickItem *>(above->property("contentItem"));
            if (!content) continue;
            // Measured in the content item, the position does not depend on how far the flickable
            // is scrolled, and can be compared with contentY directly.
            const double top = target->mapToItem(content, QPointF(0, 0)).y();
            const double room = above->height();
            const double current = above->property("contentY").toDouble();
            if (top >= current && top + target->height() <= current + room) continue;
            const double highest = std::max(0.0, above->property("contentHeight").toDouble() - room);
            // Centres the item, within the scrollable range. With top 900, height 40, room 600 and
            // content 1200, the centre asks for 620 and the limit is 600, so the item shows from
            // 300 to 340. `highest` is never below zero, as clamp needs its bounds in order.
            above->setProperty("contentY", std::clamp(top + target->height() / 2 - room / 2, 0.0, highest));
            QTest::qWait(50);
        }
        click(target);
    }
    void replaceText(const QString &name, const QString &text)
    {
        // The click gives the field the focus; the select-all and delete keys then act on it and
        // remove any value already filled in, such as a default port.
        tap(name);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
        typeText(text);
    }
};

} // namespace

// One scenario in a fixed order: each step uses what the earlier ones left, such as the opened
// message for the reply and the sent copy for the restart.
TEST_F(EndToEnd, AddAnAccountReadMailSendAndFindEverythingAgainAfterARestart)
{
    const DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    ASSERT_TRUE(dovecot.isRunning()) << "run through ctest (fixture dovecot)";
    const std::optional<SmtpServer> smtp = smtpServer();
    ASSERT_TRUE(smtp) << "run through ctest (fixture smtp_test_server)";
    // One account for both servers: the SMTP server's user and password.
    ASSERT_TRUE(dovecot.resetUser(smtp->user, smtp->password));
    // The time in milliseconds tells this run's mail from that of earlier runs, which the SMTP
    // server's directory may still hold.
    const QString marker = QStringLiteral("e2e-%1").arg(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(dovecot.append(smtp->user, QStringLiteral("INBOX"),
                               {{recentMessage(3), {}, {}},
                                {recentMessage(2), {}, {}},
                                {recentMessage(1), {}, {}},
                                {messageWithAttachment(marker), {}, {}}},
                               smtp->password));

    ASSERT_TRUE(profile.isValid());
    // Both files lie under the profile directory, so the later search for the password covers
    // them.
    options.preferencesPath = profile.filePath(QStringLiteral("preferences.json"));
    options.windowStatePath = profile.filePath(QStringLiteral("window.ini"));
    // One CA file for each server, as the manual login contacts both.
    options.trustedCaFiles = {dovecot.caPath(), smtp->ca};
    options.filePicker = picker;

    // First start with empty stores: the account sheet opens by itself.
    startApp();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet"), 15000));
    replaceText(QStringLiteral("accountEmailInput"), smtp->user);
    replaceText(QStringLiteral("passwordInput"), smtp->password);
    tap(QStringLiteral("manualSection"));
    ASSERT_TRUE(waitFor(QStringLiteral("imapHostInput")));
    replaceText(QStringLiteral("imapHostInput"), dovecot.host());
    replaceText(QStringLiteral("imapPortInput"), QString::number(dovecot.port()));
    replaceText(QStringLiteral("smtpHostInput"), QStringLiteral("127.0.0.1"));
    replaceText(QStringLiteral("smtpPortInput"), QString::number(smtp->implicitPort));
    tap(QStringLiteral("manualLoginButton"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet"), 60000))
        << textOf(QStringLiteral("accountError")).toStdString();
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(smtp->user));
    // Three numbered messages and the one with the attachment make four; the exact count also
    // fails on a duplicate.
    ASSERT_TRUE(QTest::qWaitFor([this] { return home()->messages()->count() == 4; }, 30000));
    screenshot(QStringLiteral("end-to-end-inbox"));

    // The newest message: its source, then its attachment previewed and saved.
    home()->openRow(0);
    // Only the message with the attachment has this word in its subject, so this also shows that
    // the list puts the newest first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return textOf(QStringLiteral("readerSubject")).contains(QStringLiteral("Notas")); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !findAll(QStringLiteral("attachmentCard_")).isEmpty(); }, 30000));
    tap(QStringLiteral("viewRaw"));
    // The boundary parameter stands in the MIME header, not in the text of the message, so finding
    // it means that the source is shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return textOf(QStringLiteral("readerBody")).contains(QStringLiteral("boundary=\"fronteira\"")); }, 5000));
    tap(QStringLiteral("viewClean"));
    tap(QStringLiteral("attachmentOpen"));
    ASSERT_TRUE(waitOpened(QStringLiteral("attachmentPreviewDialog"), 10000));
    // The accented word comes out right only if both the base64 and the UTF-8 were decoded.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return textOf(QStringLiteral("textPreviewText")).contains(QStringLiteral("Pauta: orçamento e prazos.")); }, 5000));
    screenshot(QStringLiteral("end-to-end-preview"));
    tap(QStringLiteral("previewClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("attachmentPreviewDialog")));
    tap(QStringLiteral("attachmentSave"));
    const QString saved = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/notas.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved); }, 10000)) << saved.toStdString();
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(savedFile.readAll()), QStringLiteral("Pauta: orçamento e prazos.\n"));

    // A reply with an attachment goes out; its copy is first in Enviados.
    const QString attachment = profile.filePath(QStringLiteral("planilha.csv"));
    {
        // The inner block closes the file, and so flushes it, before the composer attaches it.
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("item;valor\norçamento;1200\n");
    }
    tap(QStringLiteral("readerReply"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    // The marker passes into the reply's subject, and by it the delivered message and the sent
    // copy are found below.
    EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Re: Notas ") + marker);
    // One answer holding one file. It has to be in place before the tap, which is what makes the
    // composer ask the picker.
    picker->fileAnswers = {{attachment}};
    tap(QStringLiteral("composerAttach"));
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip0")));
    tap(QStringLiteral("composerBody"));
    typeText(QStringLiteral("Obrigado, segue a planilha."));
    tap(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet"), 60000))
        << textOf(QStringLiteral("composerError")).toStdString();
    const QList<QJsonObject> received = receivedWith(smtp->mailDir, marker);
    // The original message carries the marker too, but it was appended straight to Dovecot and did
    // not pass through the SMTP server, so only the reply counts.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][QStringLiteral("authenticatedAs")].toString(), smtp->user);
    QStringList sentFiles;
    for (const QJsonValue part : received[0][QStringLiteral("structure")][QStringLiteral("parts")].toArray())
        sentFiles.append(part[QStringLiteral("filename")].toString());
    // Parts without a file name add empty strings to the list, hence a search for the name instead
    // of a comparison of the whole list.
    EXPECT_TRUE(sentFiles.contains(QStringLiteral("planilha.csv"))) << sentFiles.join(',').toStdString();
    ASSERT_FALSE(controller()->state().messages.isEmpty());
    EXPECT_EQ(controller()->state().messages.first()->folder, FolderNames::sent);
    EXPECT_EQ(controller()->state().messages.first()->subject, QStringLiteral("Re: Notas ") + marker);

    // A refused recipient: the sheet stays with everything typed.
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    replaceText(QStringLiteral("composerRecipientsInput"), QStringLiteral("recusado@tavri.test"));
    replaceText(QStringLiteral("composerSubjectInput"), QStringLiteral("Recusa ") + marker);
    tap(QStringLiteral("composerBody"));
    typeText(QStringLiteral("Esta não deve sair."));
    tap(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitFor(QStringLiteral("composerError"), 60000));
    EXPECT_FALSE(textOf(QStringLiteral("composerError")).isEmpty());
    EXPECT_TRUE(find(QStringLiteral("composerSheet"), false)->property("visible").toBool());
    EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QStringLiteral("recusado@tavri.test"));
    EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Recusa ") + marker);
    EXPECT_EQ(textOf(QStringLiteral("composerBody")), QStringLiteral("Esta não deve sair."));
    // Sending must be possible again after the refusal, so that the user can correct the address
    // and retry.
    EXPECT_TRUE(item(QStringLiteral("composerSend"))->isEnabled());
    screenshot(QStringLiteral("end-to-end-refused"));
    tap(QStringLiteral("composerClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    // Counted once the composer has closed, so that anything closing it changes in the list is
    // included in what the restart must bring back.
    const qsizetype messagesBefore = controller()->state().messages.size();
    activeSession()->theme()->changeTheme(QStringLiteral("dark"));
    // Keeps the event loop running for a moment, so that work queued by the theme change can run
    // before the application is destroyed.
    QTest::qWait(300);

    // The password went to the keyring and into no file of the profile.
    stopApp();
    const QByteArray secret = smtp->password.toUtf8();
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // paths of the files found.
    EXPECT_EQ(filesContaining(profile.path(), secret), QStringList());
    // The standard locations lie outside the profile directory and are searched separately; the
    // downloads include the attachment saved above.
    for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppLocalDataLocation,
                                QStandardPaths::CacheLocation, QStandardPaths::DownloadLocation})
        EXPECT_EQ(filesContaining(QStandardPaths::writableLocation(location), secret), QStringList());

    // A restart brings back the account, its password, messages, folders and theme.
    startApp();
    EXPECT_EQ(controller()->state().accounts, QStringList{smtp->user});
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(smtp->user));
    // The search above found the password in no file, so a match here means it was read back from
    // the keyring.
    EXPECT_EQ(controller()->activePassword(), std::optional<QString>(smtp->password));
    EXPECT_EQ(controller()->state().messages.size(), messagesBefore);
    // The marker alone would also match the received original, so the folder is checked as well.
    bool sentCopyKept = false;
    for (const MessageRef &message : controller()->state().messages)
        sentCopyKept = sentCopyKept || (message->folder == FolderNames::sent && message->subject.contains(marker));
    EXPECT_TRUE(sentCopyKept);
    EXPECT_TRUE(activeSession()->theme()->dark());
    home()->selectFolder(FolderNames::sent);
    // Exactly one: the reply. The refused message must not have left a copy among the sent ones.
    EXPECT_TRUE(QTest::qWaitFor([this] { return home()->messages()->count() == 1; }, 5000));
    screenshot(QStringLiteral("end-to-end-after-restart"));
}
