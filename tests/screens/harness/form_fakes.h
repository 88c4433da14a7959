/*
 * Puts scripted answers where a form would wait for a person or an SMTP server. A test sets the
 * answers, lets the form run on what services() hands it, and then reads the recorded requests.
 * The harness and the form share the same fakes, so answers can still be changed and records read
 * while the form is in use.
 */
#pragma once

// Fakes for the forms: a file picker with scripted answers, an SMTP sender
// whose credential check is scripted apart from sending, and the services of
// a form over a controller harness.

#include "controller/controller_fakes.h"
#include "screens/shell/forms_hub.h"

#include <deque>
#include <functional>

struct FakeFilePicker : FilePicker {
    // Used up from the front, one for each pick. Once empty, a pick returns no files, as if
    // cancelled.
    std::deque<QStringList> fileAnswers;
    std::deque<std::optional<QString>> directoryAnswers;
    QStringList fileLabels;
    QList<std::pair<QString, QString>> directoryRequests;  // initial directory, label
    std::function<void()> duringPick;

    QCoro::Task<QStringList> pickFiles(QString acceptLabel) override
    {
        fileLabels.append(acceptLabel);
        // Runs after the label is recorded and before an answer is taken, so it can still add the
        // answer for this very pick.
        if (duringPick) duringPick();
        if (fileAnswers.empty()) co_return QStringList{};
        QStringList answer = fileAnswers.front();
        fileAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickDirectory(QString initialDirectory, QString acceptLabel) override
    {
        directoryRequests.append({initialDirectory, acceptLabel});
        if (directoryAnswers.empty()) co_return std::nullopt;
        std::optional<QString> answer = directoryAnswers.front();
        directoryAnswers.pop_front();
        co_return answer;
    }
};

struct FakeCredentialCheck : MailSender {
    struct CheckCall {
        QString email;
        QString password;
        TavriAccountSettings settings;
    };
    // Not used up: it answers each check until changed, and duringCheck may still change it.
    MailSendResult checkAnswer{true, QStringLiteral("Configuração SMTP validada.")};
    QList<CheckCall> checks;
    std::function<void()> duringCheck;

    QCoro::Task<MailSendResult> send(OutgoingMailDraft, QString, QString, TavriAccountSettings) override
    {
        co_return MailSendResult{false, QStringLiteral("not used")};
    }
    QCoro::Task<MailSendResult> checkCredentials(QString email, QString password,
                                                 TavriAccountSettings settings) override
    {
        checks.append({email, password, settings});
        if (duringCheck) duringCheck();
        co_return checkAnswer;
    }
};

struct FormHarness : ControllerHarness {
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<FakeCredentialCheck> smtpCheck = std::make_shared<FakeCredentialCheck>();

    // The screen and the controller are only lent, so the harness must outlive the form, and the
    // controller must exist before this call.
    FormServices services()
    {
        FormServices s;
        s.screen = &screen;
        s.controller = controller.get();
        s.imapClient = server;
        s.mailSender = smtpCheck;
        s.filePicker = picker;
        return s;
    }
};

inline TavriLoginResult successfulLogin(const QString &email, QList<MailMessage> messages = {})
{
    // The email and password are set afterwards, replacing whatever the page came with.
    TavriLoginResult result = FakeMailServer::successfulPage(std::move(messages));
    result.email = email;
    result.password = QStringLiteral("segredo");
    return result;
}
