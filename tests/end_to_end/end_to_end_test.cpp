// A first start of the application as it is composed for real: the account
// form's manual configuration logs in to Dovecot and checks SMTP, mail
// arrives, a message goes out through the SMTP server, and a second start
// finds the account, its password in the keyring and the sent copy.

#include "app/app_composition.h"
#include "home_screen_harness.h"
#include "support/dovecot_test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

struct SmtpServer {
    QString user;
    QString password;
    int implicitPort = 0;
    QString ca;
    QString mailDir;
};

std::optional<SmtpServer> smtpServer()
{
    QFile file(QStringLiteral(SMTP_TEST_STATE_DIR "/state.json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    return SmtpServer{state[QStringLiteral("user")].toString(), state[QStringLiteral("password")].toString(),
                      state[QStringLiteral("ports")][QStringLiteral("implicit")].toInt(),
                      state[QStringLiteral("ca")].toString(), state[QStringLiteral("mailDir")].toString()};
}

QByteArray recentMessage(int n)
{
    return QStringLiteral("From: Carla Dias <carla@exemplo.com.br>\r\nTo: remetente@tavri.test\r\n"
                          "Subject: Proposta %1\r\nDate: %2\r\nMessage-ID: <e2e-%1@tavri.test>\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\nSegue a proposta número %1.\r\n")
        .arg(n)
        .arg(QDateTime::currentDateTimeUtc().addSecs(-3600 * n).toString(Qt::RFC2822Date))
        .toUtf8();
}

// Messages the SMTP server received whose subject contains `marker`.
QList<QJsonObject> receivedWith(const QString &mailDir, const QString &marker)
{
    QList<QJsonObject> found;
    for (const QFileInfo &entry : QDir(mailDir).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        if (record[QStringLiteral("structure")][QStringLiteral("subject")].toString().contains(marker))
            found.append(record);
    }
    return found;
}

class EndToEnd : public HomeScreenTest {
protected:
    QTemporaryDir profile;
    AppCompositionOptions options;
    std::unique_ptr<AppComposition> app;

    void startApp()
    {
        app = std::make_unique<AppComposition>(options);
        externalSession = &app->session();
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return home()->restored(); }, 10000));
    }
    void stopApp()
    {
        externalSession = nullptr;
        app.reset();
    }
    void TearDown() override
    {
        stopApp();
        HomeScreenTest::TearDown();
    }
    void replaceText(const QString &name, const QString &text)
    {
        click(name);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Delete);
        typeText(text);
    }
};

} // namespace

TEST_F(EndToEnd, AddAnAccountReadMailSendAndFindEverythingAgainAfterARestart)
{
    const DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    ASSERT_TRUE(dovecot.isRunning()) << "run through ctest (fixture dovecot)";
    const std::optional<SmtpServer> smtp = smtpServer();
    ASSERT_TRUE(smtp) << "run through ctest (fixture smtp_test_server)";
    // One account for both servers: the SMTP server's user and password.
    ASSERT_TRUE(dovecot.resetUser(smtp->user, smtp->password));
    ASSERT_TRUE(dovecot.append(smtp->user, QStringLiteral("INBOX"),
                               {{recentMessage(1), {}, {}}, {recentMessage(2), {}, {}}, {recentMessage(3), {}, {}}},
                               smtp->password));

    ASSERT_TRUE(profile.isValid());
    options.preferencesPath = profile.filePath(QStringLiteral("preferences.json"));
    options.windowStatePath = profile.filePath(QStringLiteral("window.ini"));
    options.trustedCaFiles = {dovecot.caPath(), smtp->ca};

    startApp();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet"), 5000));
    replaceText(QStringLiteral("accountEmailInput"), smtp->user);
    replaceText(QStringLiteral("passwordInput"), smtp->password);
    click(QStringLiteral("manualSection"));
    ASSERT_TRUE(waitFor(QStringLiteral("imapHostInput")));
    replaceText(QStringLiteral("imapHostInput"), dovecot.host());
    replaceText(QStringLiteral("imapPortInput"), QString::number(dovecot.port()));
    replaceText(QStringLiteral("smtpHostInput"), QStringLiteral("127.0.0.1"));
    replaceText(QStringLiteral("smtpPortInput"), QString::number(smtp->implicitPort));
    click(QStringLiteral("manualLoginButton"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet"), 60000))
        << textOf(QStringLiteral("accountError")).toStdString();
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(smtp->user));
    ASSERT_TRUE(QTest::qWaitFor([this] { return home()->messages()->count() == 3; }, 30000));
    screenshot(QStringLiteral("end-to-end-inbox"));

    const QString marker = QStringLiteral("e2e-%1").arg(QDateTime::currentMSecsSinceEpoch());
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    replaceText(QStringLiteral("composerRecipientsInput"), QStringLiteral("destino@tavri.test"));
    replaceText(QStringLiteral("composerSubjectInput"), QStringLiteral("Relatório ") + marker);
    click(QStringLiteral("composerBody"));
    typeText(QStringLiteral("Olá, segue o relatório."));
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet"), 60000))
        << textOf(QStringLiteral("composerError")).toStdString();
    const QList<QJsonObject> received = receivedWith(smtp->mailDir, marker);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][QStringLiteral("authenticatedAs")].toString(), smtp->user);

    // The password went to the keyring, not into the preferences.
    stopApp();
    QFile preferences(options.preferencesPath);
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    EXPECT_FALSE(preferences.readAll().contains(smtp->password.toUtf8()));

    startApp();
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(smtp->user));
    EXPECT_EQ(controller()->activePassword(), std::optional<QString>(smtp->password));
    bool sentCopyKept = false;
    for (const MessageRef &message : controller()->state().messages)
        sentCopyKept = sentCopyKept || (message->folder == FolderNames::sent && message->subject.contains(marker));
    EXPECT_TRUE(sentCopyKept);
}
