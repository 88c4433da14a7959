/*
 * Stands between the mailbox controller and the QML views. Each stateChanged runs refresh(), which
 * pushes messages, folder counts and accounts into the three list models and then signals the
 * views; the property getters keep no copy but read the controller when asked. In the other
 * direction, the invokable methods turn rows, folder names and menu values into controller
 * operations, or ask the bridge to open the composer or account manager. setInstance() has to run
 * before QML first asks for the singleton.
 */
#include "screens/home/home_state.h"

#include "screens/shell/screen_bridge.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace {
HomeState *g_instance = nullptr;

// Must equal the prefix that AccountListModel::data() puts before an address in ValueRole.
const QString accountValuePrefix = QStringLiteral("__account__:");
const QString addAccountValue = QStringLiteral("__add_account__");
const QString manageAccountsValue = QStringLiteral("__manage_accounts__");

std::optional<MailFolder> folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return std::nullopt;
}
} // namespace

HomeState::HomeState(MailboxController *controller, ScreenBridge *bridge, QObject *parent,
                     MessageListModel::Clock clock)
    : QObject(parent), m_controller(controller), m_bridge(bridge), m_messages(nullptr, std::move(clock))
{
    connect(controller, &MailboxController::stateChanged, this, &HomeState::refresh);
    // The connection only reports later changes, so the models are filled once here from the
    // present state.
    refresh();
}

HomeState::~HomeState()
{
    // Clears the pointer only if it still refers to this object; a newer instance registered
    // meanwhile stays in place.
    if (g_instance == this) g_instance = nullptr;
}

HomeState *HomeState::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // Without this the QML engine would take ownership of the object returned by a singleton
    // factory and delete it together with the engine.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void HomeState::setInstance(HomeState *state) { g_instance = state; }

void HomeState::refresh()
{
    // m_controller is a QPointer and turns null when the controller is destroyed, which is why the
    // getters and operations test it too.
    if (!m_controller) return;
    const MailboxState &s = m_controller->state();
    // The list goes in before the selection, because setSelected() looks up the rows to redraw in
    // the current list.
    m_messages.setMessages(m_controller->folderMessages());
    m_messages.setSelected(s.selectedMessage);
    m_folders.update(m_controller->folderCounts(), s.selectedFolder.name);
    m_accounts.update(s.accounts, s.activeAccount.value_or(QString()));
    // Emitted after the models are updated: selectedRow() searches m_messages, so a handler
    // running earlier would get a row of the old list.
    emit changed();
    if (s.restored != m_wasRestored) {
        m_wasRestored = s.restored;
        emit restoredChanged();
    }
}

bool HomeState::restored() const { return m_controller && m_controller->state().restored; }
bool HomeState::syncing() const { return m_controller && m_controller->state().syncing; }
bool HomeState::accountConfigured() const { return m_controller && m_controller->hasConfiguredAccount(); }
QString HomeState::activeAccount() const { return m_controller ? m_controller->activeAccountText() : QString(); }

QString HomeState::activeAccountLabel() const
{
    const QString active = activeAccount();
    return active.isEmpty() ? QStringLiteral("Nenhuma conta configurada") : active;
}

QString HomeState::selectedFolderName() const
{
    return m_controller ? m_controller->selectedFolderName() : FolderNames::inbox;
}

bool HomeState::hasMore() const
{
    // The controller's flag is not enough by itself: a folder other than the inbox does not offer
    // more.
    return m_controller && selectedFolderName() == FolderNames::inbox && m_controller->state().hasMoreMessages;
}

bool HomeState::hasSelection() const { return m_controller && m_controller->state().selectedMessage; }

QString HomeState::selectedSubject() const
{
    return hasSelection() ? m_controller->state().selectedMessage->subject : QString();
}

QString HomeState::selectedSender() const
{
    return hasSelection() ? m_controller->state().selectedMessage->sender : QString();
}

int HomeState::selectedRow() const
{
    return m_controller ? m_messages.rowOf(m_controller->state().selectedMessage) : -1;
}

QString HomeState::emptyTitle() const
{
    const QString folder = selectedFolderName();
    // Only the inbox invites the user to connect an account; other folders show the plain text
    // even without one, so "Entrada" would become "Nada em entrada".
    if (!accountConfigured() && folder == FolderNames::inbox) return QStringLiteral("Conecte sua conta de email");
    return QStringLiteral("Nada em ") + folder.toLower();
}

QString HomeState::emptyText() const
{
    if (accountConfigured()) return QStringLiteral("Nenhum email local nesta pasta.");
    return QStringLiteral("Entre com sua conta Tavri usando apenas email e senha, ou configure servidores IMAP e "
                          "SMTP manualmente.");
}

QString HomeState::accountsEntryTitle() const
{
    return accountConfigured() ? QStringLiteral("Gerenciar contas") : QStringLiteral("Adicionar conta");
}

QStringList HomeState::moveTargets() const
{
    QStringList names;
    if (!m_actionTarget) return names;
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name != m_actionTarget->folder) names.append(folder.name);
    return names;
}

void HomeState::selectFolder(const QString &name)
{
    if (!m_controller) return;
    if (const auto folder = folderNamed(name)) m_controller->selectFolder(*folder);
}

void HomeState::openRow(int row)
{
    if (m_controller) m_controller->openMessage(m_messages.messageAt(row));
}

void HomeState::archiveRow(int row)
{
    if (!m_controller) return;
    // A row outside the list yields an empty reference, and the condition then drops the request.
    if (const MessageRef message = m_messages.messageAt(row)) m_controller->moveMessage(message, FolderNames::archive);
}

void HomeState::removeRow(int row)
{
    if (m_controller) m_controller->deleteMessageLocally(m_messages.messageAt(row));
}

void HomeState::beginRowActions(int row)
{
    // The row is resolved once and the message reference kept, so later row shifts do not redirect
    // the action. The target stays set after an action until the next call replaces it; a row
    // outside the list empties it, which also empties moveTargets().
    m_actionTarget = m_messages.messageAt(row);
    emit actionTargetChanged();
}

void HomeState::archiveActionTarget()
{
    if (m_controller && m_actionTarget) m_controller->moveMessage(m_actionTarget, FolderNames::archive);
}

void HomeState::removeActionTarget()
{
    if (m_controller && m_actionTarget) m_controller->deleteMessageLocally(m_actionTarget);
}

void HomeState::moveActionTarget(const QString &folderName)
{
    if (m_controller && m_actionTarget) m_controller->moveMessage(m_actionTarget, folderName);
}

void HomeState::synchronize()
{
    if (m_controller) m_controller->syncInbox();
}

void HomeState::loadMore() { synchronize(); }

void HomeState::listScrolled(double remainingBelow)
{
    // The comparison is strict: 239 remaining loads more, 240 does not. Scrolling reports
    // repeatedly, and the syncing() test keeps those calls from starting another load during a
    // synchronisation.
    if (remainingBelow < loadMoreDistance && hasMore() && !syncing()) loadMore();
}

void HomeState::showSearch()
{
    if (m_controller) m_controller->showSearch();
}

void HomeState::chooseAccountMenuValue(const QString &value)
{
    if (!m_controller) return;
    // The two fixed entries are matched whole, then the prefix: "__account__:A" loses its 12
    // leading characters and switches to "A". Other values are ignored.
    if (value == addAccountValue) addAccount();
    else if (value == manageAccountsValue) manageAccounts();
    else if (value.startsWith(accountValuePrefix)) m_controller->switchAccount(value.mid(accountValuePrefix.size()));
}

void HomeState::addAccount()
{
    if (m_controller) m_controller->showAddAccount();
}

void HomeState::manageAccounts() { m_bridge->openAccountManager(); }

void HomeState::accountsEntryPressed()
{
    // Same test as accountsEntryTitle(), so the label shown and the action taken agree.
    if (accountConfigured()) manageAccounts();
    else addAccount();
}

void HomeState::compose() { m_bridge->openComposer(); }

QString HomeState::folderIcon(const QString &name) const
{
    const auto folder = folderNamed(name);
    return folder ? folder->icon : QString();
}
