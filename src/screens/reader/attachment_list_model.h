#pragma once

// The attachment cards of one reader: one row per loaded attachment, keyed
// by index, file name and size, with the busy marks of the card's open and
// save actions. A card ignores a second press of an action while the first
// runs; its open and save actions can run together. A card that has left
// the list when its action ends is left alone; a failing action clears its
// mark and passes the failure on.

#include "records/mail_records.h"
#include "screens/reader/attachment_image_store.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AttachmentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader")

public:
    using Action = std::function<QCoro::Task<>(MailAttachment)>;

    enum Role {
        CardKeyRole = Qt::UserRole + 1,
        FileNameRole,
        InfoLineRole,
        UnsafeRole,
        PreviewableRole,
        OpenLabelRole,
        OpenIconRole,
        IconRole,
        IconColorRole,
        ThumbnailRole,
        OpeningRole,
        DownloadingRole,
    };

    explicit AttachmentListModel(SharedImageStore images, QObject *parent = nullptr);
    ~AttachmentListModel() override;

    void setActions(Action open, Action save);
    void setAttachments(const QList<MailAttachment> &attachments);
    QList<MailAttachment> attachments() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void save(int row);
    bool isOpening(int row) const;
    bool isDownloading(int row) const;

private:
    struct Card {
        MailAttachment attachment;
        QString key;
        quint64 serial = 0;  // this card, as long as it stays in the list
        QString imageToken;  // registered bytes of a previewable image
        bool opening = false;
        bool downloading = false;
    };
    enum class Busy { opening, downloading };

    QCoro::Task<> run(quint64 serial, Busy busy, Action action, MailAttachment attachment);
    int rowOfSerial(quint64 serial) const;
    void setBusy(int row, Busy busy, bool value);
    void releaseImage(Card &card);

    SharedImageStore m_images;
    QList<Card> m_cards;
    Action m_open;
    Action m_save;
    quint64 m_nextSerial = 0;
};
