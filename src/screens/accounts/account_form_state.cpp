/*
 * Holds a login form whose quick and manual paths check the typed text, set the busy flag and pass
 * copies of the input to a coroutine that awaits the IMAP client. The manual path also awaits an
 * SMTP credential check before it counts as a success. Both end in finishLogin, which hands the
 * login result to the controller, marks the form closed and asks the sheet to close. After each
 * wait the coroutines test that the form still exists and is open before they touch a member,
 * because the sheet can go away meanwhile.
 */
#include "screens/accounts/account_form_state.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const QString quickLoginText = QStringLiteral("Entrar com conta Tavri");
const QString quickLoginBusyText = QStringLiteral("Verificando...");
const QString manualLoginText = QStringLiteral("Testar e adicionar conta");
const QString manualLoginBusyText = QStringLiteral("Testando servidores...");
const QString emptyQuickFieldsText = QStringLiteral("Informe o email e a senha para continuar.");
const QString invalidManualAccountText = QStringLiteral("Informe um email válido e a senha da conta.");
const QString invalidPortsText = QStringLiteral("Informe portas IMAP e SMTP válidas.");
const QString implicitTlsPort = QStringLiteral("465");
const QString startTlsPort = QStringLiteral("587");

FormServices currentServices()
{
    FormsHub *hub = FormsHub::instance();
    return hub ? hub->services() : FormServices{};
}

} // namespace

std::optional<int> parsePortText(const QString &text)
{
    // The anchors make the whole trimmed text count and the class admits ASCII digits only: "+993"
    // passes and reads as 993, while "99 3", "9a" and an empty text do not.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // The pattern sets no length limit, so a long digit run can overflow, which clears ok. Signed
    // or large values such as "-5" and "65536" match the pattern and are stopped by the range.
    if (!ok || value < 1 || value > 65535) return std::nullopt;
    return int(value);
}

AccountFormState::AccountFormState(QObject *parent) : AccountFormState(currentServices(), std::nullopt, parent) {}

AccountFormState::AccountFormState(FormServices services, std::optional<QString> initialEmail, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    if (initialEmail) setInitialEmail(*initialEmail);
}

void AccountFormState::setInitialEmail(const QString &email)
{
    if (m_initialEmail == email) return;
    m_initialEmail = email;
    // The address to prefill; typed text is never replaced by it.
    if (m_email.isEmpty()) m_email = email;
    // Two signals are needed: initialEmail notifies through its own, while email, which may just
    // have been prefilled, notifies through changed.
    emit initialEmailChanged();
    emit changed();
}

// Equal text returns early, so a QML binding that writes the same value back causes no further
// signal. Typing leaves an earlier error on show; it goes at the next attempt that passes its
// checks.
#define TAVRI_FORM_SETTER(setter, member)             \
    void AccountFormState::setter(const QString &text) \
    {                                                  \
        if (member == text) return;                    \
        member = text;                                 \
        emit changed();                                \
    }
TAVRI_FORM_SETTER(setEmail, m_email)
TAVRI_FORM_SETTER(setPassword, m_password)
TAVRI_FORM_SETTER(setImapHost, m_imapHost)
TAVRI_FORM_SETTER(setImapPort, m_imapPort)
TAVRI_FORM_SETTER(setSmtpHost, m_smtpHost)
TAVRI_FORM_SETTER(setSmtpPort, m_smtpPort)
#undef TAVRI_FORM_SETTER

QString AccountFormState::quickLoginLabel() const { return m_busy ? quickLoginBusyText : quickLoginText; }

QString AccountFormState::manualLoginLabel() const { return m_busy ? manualLoginBusyText : manualLoginText; }

QString AccountFormState::passwordToggleTip() const
{
    return m_showPassword ? QStringLiteral("Ocultar senha") : QStringLiteral("Mostrar senha");
}

QString AccountFormState::passwordToggleIcon() const
{
    return m_showPassword ? QStringLiteral("visibility_off") : QStringLiteral("visibility");
}

void AccountFormState::togglePasswordVisible()
{
    m_showPassword = !m_showPassword;
    emit changed();
}

void AccountFormState::setManualExpanded(bool expanded)
{
    if (m_manualExpanded == expanded) return;
    m_manualExpanded = expanded;
    // This may emit changed itself, so one expansion can signal twice.
    if (expanded) suggestServerHosts();
    emit changed();
}

void AccountFormState::pickSmtpSecurity(int index)
{
    if (m_busy || (index != 0 && index != 1)) return;
    // There is deliberately no test for an unchanged choice: with SSL/TLS already set and "2525"
    // typed as the port, picking index 0 again puts "465" back.
    m_smtpUseSsl = index == 0;
    m_smtpPort = m_smtpUseSsl ? implicitTlsPort : startTlsPort;
    emit changed();
}

void AccountFormState::suggestServerHosts()
{
    const QStringList parts = m_email.trimmed().split(QLatin1Char('@'));
    if (parts.size() != 2 || parts.at(1).trimmed().isEmpty()) return;
    const QString host = QStringLiteral("mail.") + parts.at(1).trimmed().toLower();
    bool filled = false;
    // Each host is filled only when blank, so a typed server name survives and one field can be
    // filled without the other.
    if (m_imapHost.trimmed().isEmpty()) {
        m_imapHost = host;
        filled = true;
    }
    if (m_smtpHost.trimmed().isEmpty()) {
        m_smtpHost = host;
        filled = true;
    }
    if (filled) emit changed();
}

void AccountFormState::setError(std::optional<QString> text)
{
    m_errorText = std::move(text);
    emit changed();
}

void AccountFormState::loginTavriAccount()
{
    // Both login paths share this flag, so a second press, or a press of the other button, cannot
    // start a parallel login.
    if (m_busy) return;
    // The address is trimmed but the password is taken exactly as typed, since spaces can be part
    // of it.
    const QString email = m_email.trimmed();
    if (email.isEmpty() || m_password.isEmpty()) {
        setError(emptyQuickFieldsText);
        return;
    }
    m_busy = true;
    m_errorText.reset();
    emit changed();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runQuickLogin(email, m_password);
}

QCoro::Task<void> AccountFormState::runQuickLogin(QString email, QString password)
{
    QPointer<AccountFormState> self(this);
    // The coroutine's own reference keeps the client alive through the wait even if the form and
    // its services are destroyed.
    std::shared_ptr<ImapClient> client = m_services.imapClient;
    TavriLoginRequest request;
    request.email = email;
    request.password = password;
    request.syncPeriodDays = firstSyncDays;
    auto login = client->login(std::move(request));
    const TavriLoginResult result = co_await login;
    // The pointer test must come first, as open() reads a member of an object that may be gone. A
    // late result is dropped here.
    if (!self || !self->open()) co_return;
    m_busy = false;
    m_errorText = result.success ? std::nullopt : std::optional<QString>(result.message);
    emit changed();
    if (result.success) finishLogin(result);
}

void AccountFormState::loginManualAccount()
{
    if (m_busy) return;
    const QString email = m_email.trimmed();
    if (!isValidEmailAddress(email) || m_password.isEmpty()) {
        setError(invalidManualAccountText);
        return;
    }
    // Ports are parsed before anything is sent, and one bad port stops the attempt with the same
    // message whichever field it is in.
    const std::optional<int> imapPort = parsePortText(m_imapPort);
    const std::optional<int> smtpPort = parsePortText(m_smtpPort);
    if (!imapPort || !smtpPort) {
        setError(invalidPortsText);
        return;
    }
    // Fills hosts still blank, for instance when the address was typed after the manual section
    // was expanded. It must run before the host fields are copied into the settings below.
    suggestServerHosts();
    TavriAccountSettings settings;
    settings.incomingHost = m_imapHost.trimmed();
    settings.incomingPort = *imapPort;
    settings.smtpHost = m_smtpHost.trimmed();
    settings.smtpPort = *smtpPort;
    settings.smtpUseSsl = m_smtpUseSsl;
    m_busy = true;
    m_errorText.reset();
    emit changed();
    runManualLogin(email, m_password, settings);
}

QCoro::Task<void> AccountFormState::runManualLogin(QString email, QString password, TavriAccountSettings settings)
{
    QPointer<AccountFormState> self(this);
    std::shared_ptr<ImapClient> client = m_services.imapClient;
    std::shared_ptr<MailSender> sender = m_services.mailSender;
    TavriLoginRequest request;
    request.email = email;
    request.password = password;
    request.settings = settings;
    request.syncPeriodDays = firstSyncDays;
    auto login = client->login(std::move(request));
    const TavriLoginResult result = co_await login;
    if (!self || !self->open()) co_return;
    // An IMAP failure ends the attempt without trying SMTP, and the prefix tells the user which
    // server refused. On success busy stays set, because the second check is still to come.
    if (!result.success) {
        m_busy = false;
        m_errorText = QStringLiteral("IMAP: ") + result.message;
        emit changed();
        co_return;
    }
    auto check = sender->checkCredentials(email, password, settings);
    const MailSendResult checked = co_await check;
    // The sheet may also have closed during the second wait, so the earlier test does not cover
    // this point.
    if (!self || !self->open()) co_return;
    m_busy = false;
    m_errorText = checked.success ? std::nullopt : std::optional<QString>(checked.message);
    emit changed();
    // The account is added with the IMAP login's result; the SMTP check contributes only its
    // verdict and message.
    if (checked.success) finishLogin(result);
}

void AccountFormState::finishLogin(const TavriLoginResult &result)
{
    const QString email = result.email.value_or(m_email.trimmed());
    // Copied to a local because a handler of closeRequested may destroy this form; after that
    // signal only locals are used.
    MailHomeScreen *screen = m_services.screen;
    if (m_services.controller) m_services.controller->addAccount(result);
    // Cleared before the signal, so the form already counts as closed while its handlers run.
    m_open = false;
    emit closeRequested();
    if (screen)
        screen->showSnackBar(QStringLiteral("Conta ") + email + QStringLiteral(" adicionada com sucesso."),
                             HomeScreen::SnackEntry::hideCurrentFirst);
}

// Nothing sets the flag back to true, so a login still waiting finds the form closed and drops its
// result.
void AccountFormState::sheetClosed() { m_open = false; }
