/*
 * Copies the account list and settings from the controller once, at construction, and derives the
 * rows and labels from that copy, so later controller changes do not appear in an open sheet.
 * Actions go the other way, each passing its choice to the controller. The switch, add and delete
 * actions do nothing once m_open is cleared, by requestClose or sheetClosed. Work that can outlast
 * the sheet uses locals and guarded pointers instead of members.
 */
#include "screens/accounts/account_manager_state.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

FormServices currentServices()
{
    FormsHub *hub = FormsHub::instance();
    return hub ? hub->services() : FormServices{};
}

bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

} // namespace

QString firstGraphemeUpper(const QString &text)
{
    if (text.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // A letter with combining marks spans several QChars but is one grapheme, so it is kept whole.
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size()).toUpper();
}

AccountManagerState::AccountManagerState(QObject *parent) : AccountManagerState(currentServices(), parent) {}

AccountManagerState::AccountManagerState(FormServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Without a controller the sheet shows no accounts and keeps the default settings from the
    // header.
    if (!m_services.controller) return;
    const MailboxState &state = m_services.controller->state();
    m_accounts = state.accounts;
    m_activeAccount = state.activeAccount;
    m_cacheDirectory = state.cacheDirectory;
    m_syncPeriod = state.syncPeriod;
}

QVariantList AccountManagerState::rows() const
{
    QVariantList rows;
    for (const QString &address : m_accounts) {
        const bool active = m_activeAccount && *m_activeAccount == address;
        rows.append(QVariantMap{
            {QStringLiteral("address"), address},
            {QStringLiteral("initial"), firstGraphemeUpper(address)},
            {QStringLiteral("active"), active},
            {QStringLiteral("subtitle"),
             active ? QStringLiteral("Conta ativa") : QStringLiteral("Alternar para esta conta")},
        });
    }
    return rows;
}

QString AccountManagerState::cacheSubtitle() const
{
    return isBlank(m_cacheDirectory) ? QStringLiteral("Padrão do aplicativo") : *m_cacheDirectory;
}

QString AccountManagerState::cacheDialogText() const
{
    return !m_cacheDirectory || m_cacheDirectory->isEmpty()
        ? QStringLiteral("O cache está no local padrão do aplicativo.")
        : *m_cacheDirectory;
}

QStringList AccountManagerState::syncPeriodLabels() const
{
    QStringList labels;
    // Labels follow the order of allSyncPeriods, which syncPeriodIndex and chooseSyncPeriod also
    // index, so a label's position is the index to pass back.
    for (MailSyncPeriod period : allSyncPeriods()) labels.append(::syncPeriodLabel(period));
    return labels;
}

void AccountManagerState::requestClose()
{
    m_open = false;
    emit closeRequested();
}

void AccountManagerState::chooseAccount(const QString &address)
{
    if (!m_open || (m_activeAccount && *m_activeAccount == address)) return;
    // Taken before requestClose, whose signal may lead to this object being destroyed; the switch
    // then needs no member.
    QPointer<MailboxController> controller = m_services.controller;
    requestClose();
    if (controller) controller->switchAccount(address);
}

void AccountManagerState::addAccount()
{
    if (!m_open) return;
    QPointer<MailboxController> controller = m_services.controller;
    MailHomeScreen *screen = m_services.screen;
    requestClose();
    if (!screen) return;
    // The lambda captures no this, since the sheet may be gone when the frame has been drawn. Both
    // the controller and the screen are checked again at that point.
    screen->runAfterFrame([controller, screen] {
        if (controller && screen->isShown()) controller->showAddAccount();
    });
}

void AccountManagerState::deleteAccount(const QString &address)
{
    if (m_open && m_services.controller) runDelete(address);
}

QCoro::Task<void> AccountManagerState::runDelete(QString address)
{
    QPointer<AccountManagerState> self(this);
    auto removal = m_services.controller->deleteAccount(address);
    const bool removed = co_await removal;
    // The sheet stays open during the removal and closes only on a true answer. The m_open test
    // avoids a second closeRequested when it was closed during the wait.
    if (removed && self && self->m_open) self->requestClose();
}

void AccountManagerState::chooseSyncPeriod(int index)
{
    const QList<MailSyncPeriod> &periods = allSyncPeriods();
    // Rejects -1, which a selector uses for no choice, and any index past the last period.
    if (index < 0 || index >= periods.size() || !m_services.controller) return;
    // Not awaited: the controller saves, closes this sheet and synchronises.
    m_services.controller->changeSyncPeriod(periods.at(index));
}

void AccountManagerState::useDefaultCacheDirectory()
{
    if (m_services.controller) m_services.controller->changeCacheDirectory(std::nullopt);
}

void AccountManagerState::selectCacheDirectory()
{
    if (m_services.controller && m_services.filePicker) runSelectCacheDirectory();
}

QCoro::Task<void> AccountManagerState::runSelectCacheDirectory()
{
    // Everything used after the wait is held in locals, so a directory chosen after the sheet has
    // closed is still applied, provided the controller exists.
    QPointer<MailboxController> controller = m_services.controller;
    std::shared_ptr<FilePicker> picker = m_services.filePicker;
    auto pick = picker->pickDirectory(m_cacheDirectory.value_or(QString()), QStringLiteral("Selecionar"));
    const std::optional<QString> chosen = co_await pick;
    // A cancelled picker and a blank path are treated alike: the current directory stays.
    if (!chosen || chosen->trimmed().isEmpty() || !controller) co_return;
    controller->changeCacheDirectory(*chosen);
}

// Stops the switch, add and delete actions, and keeps a pending removal from asking for another
// close.
void AccountManagerState::sheetClosed() { m_open = false; }
