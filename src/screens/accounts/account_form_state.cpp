#include "screens/accounts/account_form_state.h"

#include "imap/imap_authenticator.h"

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
const QString cancelledText = QStringLiteral("Entrada cancelada. Nenhuma conta foi adicionada.");

// The first login of an account: the last seven days, with the given
// servers (default ones derive them from the address).
TavriLoginRequest firstLoginRequest(const QString &email, const QString &password,
                                    const TavriAccountSettings &settings = {})
{
    TavriLoginRequest request;
    request.email = email;
    request.password = password;
    request.settings = settings;
    request.syncPeriodDays = AccountFormState::firstSyncDays;
    return request;
}

FormServices currentServices()
{
    FormsHub *hub = FormsHub::instance();
    return hub ? hub->services() : FormServices{};
}

} // namespace

std::optional<int> parsePortText(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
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
    emit initialEmailChanged();
    emit changed();
}

#define TAVRI_FORM_SETTER(setter, member)             \
    void AccountFormState::setter(const QString &text) \
    {                                                  \
        if (member == text) return;                    \
        member = text;                                 \
        emit changed();                                \
    }
void AccountFormState::setEmail(const QString &text)
{
    if (m_email == text) return;
    m_email = text;
    // Servers found for another address are not confirmed for this one.
    m_pendingServers.reset();
    emit changed();
}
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
    if (expanded) suggestServerHosts();
    emit changed();
}

void AccountFormState::pickSmtpSecurity(int index)
{
    if (m_busy || (index != 0 && index != 1)) return;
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
    if (m_busy) return;
    const QString email = m_email.trimmed();
    if (email.isEmpty() || m_password.isEmpty()) {
        setError(emptyQuickFieldsText);
        return;
    }
    m_busy = true;
    m_errorText.reset();
    m_pendingServers.reset();
    emit changed();
    runQuickLogin(email, m_password);
}

QString AccountFormState::serverConfirmationText() const
{
    if (!m_pendingServers) return QString();
    return QStringLiteral("Estes servidores não pertencem a ") + m_pendingServers->domain +
           QStringLiteral(" e não são de um provedor conhecido. Confirme que confia neles antes de enviar a sua senha.");
}

void AccountFormState::showFoundServers(const DiscoveredServers &servers)
{
    // "Configuração manual" shows what will be tried, to correct it there.
    m_imapHost = servers.settings.incomingHost;
    m_imapPort = QString::number(servers.settings.incomingPort);
    m_smtpHost = servers.settings.smtpHost;
    m_smtpPort = QString::number(servers.settings.smtpPort);
    m_smtpUseSsl = servers.settings.smtpUseSsl;
    m_discoveryText = servers.summary();
}

QCoro::Task<void> AccountFormState::runQuickLogin(QString email, QString password)
{
    QPointer<AccountFormState> self(this);
    const quint64 generation = m_generation;
    if (std::shared_ptr<ServerFinder> finder = m_services.serverFinder) {
        m_discoveryText = QStringLiteral("Procurando os servidores do seu email...");
        emit changed();
        auto finding = finder->discover(email);
        const std::optional<DiscoveredServers> found = co_await finding;
        if (!self || !self->current(generation)) co_return;
        if (found) {
            showFoundServers(*found);
            if (found->needsConfirmation) {
                m_pendingServers = found;
                m_pendingEmail = email;
                m_busy = false;
                emit changed();
                co_return;
            }
            emit changed();
            auto login = runDiscoveredLogin(email, password, *found);
            co_await login;
            co_return;
        }
        // No usable domain: the login below answers as it always has.
        m_discoveryText.clear();
    }
    std::shared_ptr<ImapClient> client = m_services.imapClient;
    auto login = client->login(firstLoginRequest(email, password));
    const TavriLoginResult result = co_await login;
    if (!self || !self->current(generation)) co_return;
    m_busy = false;
    m_errorText = result.success ? std::nullopt : std::optional<QString>(result.message);
    emit changed();
    if (result.success) finishLogin(result);
}

QCoro::Task<void> AccountFormState::runDiscoveredLogin(QString email, QString password, DiscoveredServers servers)
{
    QPointer<AccountFormState> self(this);
    const quint64 generation = m_generation;
    std::shared_ptr<ImapClient> client = m_services.imapClient;
    std::shared_ptr<MailSender> sender = m_services.mailSender;
    auto login = client->login(firstLoginRequest(email, password, servers.settings));
    const TavriLoginResult result = co_await login;
    if (!self || !self->current(generation)) co_return;
    if (!result.success) {
        // A refused password at a provider with its own rules says why.
        const bool refused = result.message == TavriImapMessages::wrongCredentials;
        m_busy = false;
        m_errorText = refused && !servers.loginNote.isEmpty() ? servers.loginNote : result.message;
        emit changed();
        co_return;
    }
    if (servers.wasDiscovered() && sender) {
        auto check = sender->checkCredentials(email, password, servers.settings);
        const MailSendResult checked = co_await check;
        if (!self || !self->current(generation)) co_return;
        if (!checked.success) {
            m_busy = false;
            m_errorText = checked.message;
            emit changed();
            co_return;
        }
    }
    m_busy = false;
    m_errorText.reset();
    emit changed();
    finishLogin(result);
}

void AccountFormState::confirmDiscoveredServers()
{
    if (m_busy || !m_pendingServers) return;
    if (m_password.isEmpty()) {
        setError(emptyQuickFieldsText);
        return;
    }
    const DiscoveredServers servers = *m_pendingServers;
    m_pendingServers.reset();
    m_busy = true;
    m_errorText.reset();
    emit changed();
    runDiscoveredLogin(m_pendingEmail, m_password, servers);
}

void AccountFormState::cancelLogin()
{
    if (!m_busy && !m_pendingServers) return;
    ++m_generation;
    m_busy = false;
    m_pendingServers.reset();
    m_discoveryText = cancelledText;
    emit changed();
}

void AccountFormState::loginManualAccount()
{
    if (m_busy) return;
    const QString email = m_email.trimmed();
    if (!isValidEmailAddress(email) || m_password.isEmpty()) {
        setError(invalidManualAccountText);
        return;
    }
    const std::optional<int> imapPort = parsePortText(m_imapPort);
    const std::optional<int> smtpPort = parsePortText(m_smtpPort);
    if (!imapPort || !smtpPort) {
        setError(invalidPortsText);
        return;
    }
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
    const quint64 generation = m_generation;
    std::shared_ptr<ImapClient> client = m_services.imapClient;
    std::shared_ptr<MailSender> sender = m_services.mailSender;
    auto login = client->login(firstLoginRequest(email, password, settings));
    const TavriLoginResult result = co_await login;
    if (!self || !self->current(generation)) co_return;
    if (!result.success) {
        m_busy = false;
        m_errorText = QStringLiteral("IMAP: ") + result.message;
        emit changed();
        co_return;
    }
    auto check = sender->checkCredentials(email, password, settings);
    const MailSendResult checked = co_await check;
    if (!self || !self->current(generation)) co_return;
    m_busy = false;
    m_errorText = checked.success ? std::nullopt : std::optional<QString>(checked.message);
    emit changed();
    if (checked.success) finishLogin(result);
}

void AccountFormState::finishLogin(const TavriLoginResult &result)
{
    const QString email = result.email.value_or(m_email.trimmed());
    MailHomeScreen *screen = m_services.screen;
    if (m_services.controller) m_services.controller->addAccount(result);
    m_open = false;
    emit closeRequested();
    if (screen)
        screen->showSnackBar(QStringLiteral("Conta ") + email + QStringLiteral(" adicionada com sucesso."),
                             HomeScreen::SnackEntry::hideCurrentFirst);
}

void AccountFormState::sheetClosed() { m_open = false; }
