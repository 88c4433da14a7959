// Local folders and message actions. Folders are local labels: moving,
// archiving and removing change only the local list, never the server.

#include "controller/mailbox_controller.h"

#include "controller/message_search_index.h"
#include "storage/stored_message.h"

namespace {

qsizetype positionOf(const MessageList &messages, const MessageRef &message)
{
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages[i] == message) return i;
    }
    return -1;
}

// A record replaced meanwhile (by a synchronisation) is found again by its
// server key.
qsizetype positionByServerKey(const MessageList &messages, const MailMessage &message)
{
    const QString key = mailMessageServerKey(message);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Records with a UID below 1 are passed over, so a purely local record cannot be taken for
        // a server message.
        if (messages[i]->uid >= 1 && mailMessageServerKey(*messages[i]) == key) return i;
    }
    return -1;
}

} // namespace

void MailboxController::selectFolder(const MailFolder &folder)
{
    // Folder and selection change in one rebuild, so listeners do not see the new folder with a
    // message selected from the old one.
    rebuild([&](MailboxState &s) {
        s.selectedFolder = folder;
        s.selectedMessage = firstMessageInFolder(s.messages, folder.name);
    });
}

void MailboxController::openMessage(MessageRef message)
{
    if (!message) return;
    rebuild([&](MailboxState &s) { s.selectedMessage = message; });
    // From a width of 680 on, changing the selection is enough. At 679 the message is also pushed
    // as a page of its own.
    if (m_services.screen->windowWidth() >= readerPaneMinWidth) return;
    m_services.screen->pushMessagePage(message);
}

void MailboxController::moveMessage(MessageRef message, QString targetFolder)
{
    if (message) {
        qsizetype position = positionOf(m_state.messages, message);
        if (position < 0 && message->uid > 0) position = positionByServerKey(m_state.messages, *message);
        if (position >= 0) {
            // A new record is made instead of changing the old one, because snapshots share their
            // records with saves that may still be running.
            const MessageRef moved = makeMessageRef(message->copyWith({.folder = targetFolder}));
            rebuild([&](MailboxState &s) {
                s.messages[position] = moved;
                // Evaluated after the replacement, so the new label counts. Moving a message from
                // the selected inbox to the archive selects the first message left in the inbox,
                // while with the archive selected the moved message is selected.
                s.selectedMessage = s.selectedFolder.name == targetFolder
                    ? moved
                    : firstMessageInFolder(s.messages, s.selectedFolder.name);
            });
        }
    }
    // Reached even when the message is null or not found, in which case the unchanged state is
    // saved.
    startPersistState();
}

void MailboxController::archiveMessage(MessageRef message)
{
    moveMessage(std::move(message), FolderNames::archive);
    showSnack(QStringLiteral("Email arquivado neste aplicativo."), HomeScreen::SnackEntry::hideCurrentFirst);
}

void MailboxController::deleteMessageLocally(MessageRef message)
{
    if (!message) return;
    rebuild([&](MailboxState &s) {
        // The marker keeps mergeLoginPage from adding the message again when a later login
        // delivers it. It is recorded even if the message is no longer in the list.
        if (s.activeAccount && message->uid > 0)
            s.locallyDeletedUids[accountKey(*s.activeAccount)].insert(mailMessageServerKey(*message));
        const qsizetype position = positionOf(s.messages, message);
        if (position >= 0) s.messages.removeAt(position);
        // Chosen after the removal, so the removed message cannot be selected again.
        s.selectedMessage = firstMessageInFolder(s.messages, s.selectedFolder.name);
    });
    startPersistState();
    showSnack(QStringLiteral("Email removido apenas deste app."), HomeScreen::SnackEntry::hideCurrentFirst);
}

QCoro::Task<void> MailboxController::showSearch()
{
    QPointer<MailboxController> self(this);
    MailHomeScreen *screen = m_services.screen;
    MessageList shown = folderMessages();
    // Must come before the call below, which moves the list away.
    MessageSearchIndex::shared().prepare(shown);  // while the first query is typed
    QString folderName = m_state.selectedFolder.name;
    const MessageRef chosen = co_await screen->showSearch(std::move(shown), std::move(folderName));
    // Without a choice the current selection stays as it was.
    if (!self || !screenShown() || !chosen) co_return;
    openMessage(chosen);
}
