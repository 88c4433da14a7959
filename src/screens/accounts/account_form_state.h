#pragma once

// The account form's state (`AccountFormState` in QML): the typed texts, the
// busy and error state, the quick login and the manual IMAP and SMTP test.
// It lives while its sheet is open; a login still running when the sheet
// closes is left to finish, and its result is dropped.

#include "screens/shell/forms_hub.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AccountFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString initialEmail READ initialEmail WRITE setInitialEmail NOTIFY initialEmailChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(QString imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(QString smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(bool smtpUseSsl READ smtpUseSsl NOTIFY changed)
    Q_PROPERTY(int smtpSecurityIndex READ smtpSecurityIndex NOTIFY changed)
    Q_PROPERTY(bool manualExpanded READ manualExpanded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString quickLoginLabel READ quickLoginLabel NOTIFY changed)
    Q_PROPERTY(QString manualLoginLabel READ manualLoginLabel NOTIFY changed)
    Q_PROPERTY(QString passwordToggleTip READ passwordToggleTip NOTIFY changed)
    Q_PROPERTY(QString passwordToggleIcon READ passwordToggleIcon NOTIFY changed)

public:
    // The first fetch after a login always covers the last seven days.
    static constexpr int firstSyncDays = 7;

    // From QML: the services of the running home screen.
    explicit AccountFormState(QObject *parent = nullptr);
    AccountFormState(FormServices services, std::optional<QString> initialEmail, QObject *parent = nullptr);

    QString initialEmail() const { return m_initialEmail; }
    void setInitialEmail(const QString &email);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString imapHost() const { return m_imapHost; }
    void setImapHost(const QString &text);
    QString imapPort() const { return m_imapPort; }
    void setImapPort(const QString &text);
    QString smtpHost() const { return m_smtpHost; }
    void setSmtpHost(const QString &text);
    QString smtpPort() const { return m_smtpPort; }
    void setSmtpPort(const QString &text);
    bool busy() const { return m_busy; }
    bool showPassword() const { return m_showPassword; }
    bool smtpUseSsl() const { return m_smtpUseSsl; }
    int smtpSecurityIndex() const { return m_smtpUseSsl ? 0 : 1; }
    bool manualExpanded() const { return m_manualExpanded; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    QString quickLoginLabel() const;
    QString manualLoginLabel() const;
    QString passwordToggleTip() const;
    QString passwordToggleIcon() const;

    Q_INVOKABLE void togglePasswordVisible();
    // Expanding "Configuração manual" fills empty server fields.
    Q_INVOKABLE void setManualExpanded(bool expanded);
    // A pick in "Segurança SMTP" (0: SSL/TLS, 1: STARTTLS), also of the
    // choice already shown: sets the security and rewrites the port.
    Q_INVOKABLE void pickSmtpSecurity(int index);
    Q_INVOKABLE void suggestServerHosts();
    Q_INVOKABLE void loginTavriAccount();
    Q_INVOKABLE void loginManualAccount();
    // The sheet is closing: whatever is still running adds nothing.
    Q_INVOKABLE void sheetClosed();

signals:
    void changed();
    void initialEmailChanged();
    // The form is done (an account was added): the sheet closes.
    void closeRequested();

private:
    QCoro::Task<void> runQuickLogin(QString email, QString password);
    QCoro::Task<void> runManualLogin(QString email, QString password, TavriAccountSettings settings);
    void finishLogin(const TavriLoginResult &result);
    void setError(std::optional<QString> text);
    bool open() const { return m_open; }

    FormServices m_services;
    QString m_initialEmail;
    QString m_email;
    QString m_password;
    QString m_imapHost;
    QString m_imapPort = QStringLiteral("993");
    QString m_smtpHost;
    QString m_smtpPort = QStringLiteral("465");
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_smtpUseSsl = true;
    bool m_manualExpanded = false;
    bool m_open = true;
    std::optional<QString> m_errorText;
};

// A port text read as an integer from 1 to 65535, after trimming; absent
// otherwise.
std::optional<int> parsePortText(const QString &text);
