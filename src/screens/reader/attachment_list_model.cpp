/*
 * Turns a list of attachments into rows for a view and runs their open and save actions as
 * coroutines. setAttachments() merges a new list into the old cards by key, so that serials, busy
 * marks and image tokens survive a reload. open() and save() pass the card's serial, not its row,
 * to run(), which looks the row up again once the action has ended. Image tokens are taken in
 * setAttachments() and given back through releaseImage().
 */
#include "screens/reader/attachment_list_model.h"

#include "screens/reader/attachment_image_provider.h"
#include "screens/reader/attachment_presentation.h"

#include <QPointer>

AttachmentListModel::AttachmentListModel(SharedImageStore images, QObject *parent)
    : QAbstractListModel(parent), m_images(std::move(images))
{
}

AttachmentListModel::~AttachmentListModel()
{
    // The image store is shared and can outlive the model, so tokens left here would keep their
    // bytes in memory.
    for (Card &card : m_cards) releaseImage(card);
}

void AttachmentListModel::setActions(Action open, Action save)
{
    m_open = std::move(open);
    m_save = std::move(save);
}

// Clearing the token after the removal makes a second call on the same card do nothing.
void AttachmentListModel::releaseImage(Card &card)
{
    if (!card.imageToken.isEmpty() && m_images) m_images->remove(card.imageToken);
    card.imageToken.clear();
}

void AttachmentListModel::setAttachments(const QList<MailAttachment> &attachments)
{
    // Cards whose key stays keep their state (busy marks, decoded thumbnail).
    QList<Card> previous = std::move(m_cards);
    QList<Card> next;
    next.reserve(attachments.size());
    for (const MailAttachment &attachment : attachments) {
        Card card;
        card.key = attachmentCardKey(attachment);
        for (Card &old : previous) {
            // Serial 0 marks an old card as already taken, so two attachments with equal keys
            // cannot claim the same one. With old cards A (serial 1) and B (serial 2) and a new
            // list B, C, B keeps 2, C gets 3, and A is left over.
            if (old.serial != 0 && old.key == card.key) {
                card = std::move(old);
                old.serial = 0;
                break;
            }
        }
        if (card.serial == 0) {
            card.key = attachmentCardKey(attachment);
            card.serial = ++m_nextSerial;
        }
        card.attachment = attachment;
        // A kept card that has a token is not registered twice. Bytes whose header is not readable
        // get no token, which leaves ThumbnailRole empty.
        if (card.imageToken.isEmpty() && attachment.canPreviewImage() && m_images
            && AttachmentImages::looksReadable(attachment.bytes))
            card.imageToken = m_images->add(attachment.bytes);
        next.append(std::move(card));
    }
    // Cards still carrying a serial were not claimed above, so they have left the list and their
    // image bytes can go.
    for (Card &old : previous)
        if (old.serial != 0) releaseImage(old);
    beginResetModel();
    m_cards = std::move(next);
    endResetModel();
}

QList<MailAttachment> AttachmentListModel::attachments() const
{
    QList<MailAttachment> list;
    list.reserve(m_cards.size());
    for (const Card &card : m_cards) list.append(card.attachment);
    return list;
}

int AttachmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant AttachmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size()) return {};
    const Card &card = m_cards[index.row()];
    const MailAttachment &a = card.attachment;
    // Either kind of preview switches the label and icon of the open button; the action behind it
    // stays the same.
    const bool previewable = a.canPreviewImage() || a.canPreviewText();
    switch (role) {
    case CardKeyRole: return card.key;
    case FileNameRole: return a.fileName;
    case InfoLineRole: return attachmentInfoLine(a);
    case UnsafeRole: return a.isPotentiallyUnsafe();
    case PreviewableRole: return previewable;
    case OpenLabelRole: return previewable ? QStringLiteral("Visualizar") : QStringLiteral("Abrir");
    case OpenIconRole: return previewable ? QStringLiteral("visibility") : QStringLiteral("open_in_new");
    case IconRole: return attachmentIcon(a);
    case IconColorRole: return attachmentIconColor(a);
    case ThumbnailRole:
        return card.imageToken.isEmpty() ? QString() : AttachmentImageUrls::thumbnail(card.imageToken);
    case OpeningRole: return card.opening;
    case DownloadingRole: return card.downloading;
    default: return {};
    }
}

QHash<int, QByteArray> AttachmentListModel::roleNames() const
{
    return {{CardKeyRole, "cardKey"},     {FileNameRole, "fileName"},     {InfoLineRole, "infoLine"},
            {UnsafeRole, "unsafe"},       {PreviewableRole, "previewable"}, {OpenLabelRole, "openLabel"},
            {OpenIconRole, "openIcon"},   {IconRole, "fileIcon"},         {IconColorRole, "iconColor"},
            {ThumbnailRole, "thumbnail"}, {OpeningRole, "opening"},       {DownloadingRole, "downloading"}};
}

// Returns -1 when the card has left the list, for instance during a running action.
int AttachmentListModel::rowOfSerial(quint64 serial) const
{
    for (int row = 0; row < m_cards.size(); ++row)
        if (m_cards[row].serial == serial) return row;
    return -1;
}

bool AttachmentListModel::isOpening(int row) const { return row >= 0 && row < m_cards.size() && m_cards[row].opening; }

bool AttachmentListModel::isDownloading(int row) const
{
    return row >= 0 && row < m_cards.size() && m_cards[row].downloading;
}

// The row must be valid, as it is used unchecked; run() tests it after the await, when the card
// may be gone.
void AttachmentListModel::setBusy(int row, Busy busy, bool value)
{
    Card &card = m_cards[row];
    bool &mark = busy == Busy::opening ? card.opening : card.downloading;
    if (mark == value) return;
    mark = value;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {busy == Busy::opening ? OpeningRole : DownloadingRole});
}

void AttachmentListModel::open(int row)
{
    // The mark is set before the action first suspends, because the coroutine starts at once, so a
    // second press is turned away here.
    if (row < 0 || row >= m_cards.size() || m_cards[row].opening || !m_open) return;
    run(m_cards[row].serial, Busy::opening, m_open, m_cards[row].attachment);
}

void AttachmentListModel::save(int row)
{
    if (row < 0 || row >= m_cards.size() || m_cards[row].downloading || !m_save) return;
    run(m_cards[row].serial, Busy::downloading, m_save, m_cards[row].attachment);
}

// The parameters are values held in the coroutine frame, so the action and the attachment stay
// usable while the list is reset or setActions() replaces the callbacks.
QCoro::Task<> AttachmentListModel::run(quint64 serial, Busy busy, Action action, MailAttachment attachment)
{
    QPointer<AttachmentListModel> self(this);
    setBusy(rowOfSerial(serial), busy, true);
    // The failure is held back until the busy mark has been cleared, then thrown again.
    std::exception_ptr failure;
    try {
        QCoro::Task<> task = action(std::move(attachment));
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Rows may have moved during the wait: a card started at row 2 can now be at row 0, but
        // its serial still finds it.
        const int row = self->rowOfSerial(serial);
        if (row >= 0) self->setBusy(row, busy, false);
    }
    if (failure) std::rethrow_exception(failure);
}
