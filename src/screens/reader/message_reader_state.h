#pragma once

// The state of one message reader (the home screen's pane, or a message
// page): the message it was given, the full message and attachments loaded
// for it, the clean/raw choice, and what the views show from them.
//
// Loads: each load takes the next generation; only the latest load that
// finishes while the reader is shown writes its result. A message of another
// identity (UID, subject and time) resets the choice to the clean view and
// loads anew; a copy of the same identity keeps everything.

#include "screen_interface/message_ref.h"
#include "screens/reader/attachment_list_model.h"
#include "screens/reader/body_chunk_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class MessageReaderState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader hub")
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    // "Responder" and Ctrl+R: a draft is the user's own message, written on in the composer.
    Q_PROPERTY(bool canReply READ canReply NOTIFY changed)
    Q_PROPERTY(QString subject READ subject NOTIFY changed)
    Q_PROPERTY(QString sender READ sender NOTIFY changed)
    Q_PROPERTY(QString senderInitials READ senderInitials NOTIFY changed)
    Q_PROPERTY(QString recipientLine READ recipientLine NOTIFY changed)
    Q_PROPERTY(bool showRaw READ showRaw WRITE setShowRaw NOTIFY changed)
    Q_PROPERTY(bool loadingDetails READ loadingDetails NOTIFY changed)
    Q_PROPERTY(QString detailsError READ detailsErrorText NOTIFY changed)
    Q_PROPERTY(bool hasDetailsError READ hasDetailsError NOTIFY changed)
    Q_PROPERTY(bool showsHtml READ showsHtml NOTIFY changed)
    Q_PROPERTY(QString htmlText READ htmlText NOTIFY changed)
    // A large HTML body is being turned into text away from the UI thread.
    Q_PROPERTY(bool preparingText READ preparingText NOTIFY changed)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed)
    // What the body area shows (the clean text of the HTML, or the body), in
    // pieces for the view; it follows every change.
    Q_PROPERTY(BodyChunkModel *bodyChunks READ bodyChunks CONSTANT)
    Q_PROPERTY(bool showsAttachmentPanel READ showsAttachmentPanel NOTIFY changed)
    Q_PROPERTY(QString attachmentHeader READ attachmentHeader NOTIFY changed)
    Q_PROPERTY(bool canSaveAll READ canSaveAll NOTIFY changed)
    Q_PROPERTY(bool hasLoadedAttachments READ hasLoadedAttachments NOTIFY changed)
    Q_PROPERTY(QStringList attachmentNames READ attachmentNames NOTIFY changed)
    Q_PROPERTY(AttachmentListModel *attachments READ attachmentModel CONSTANT)
    Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY changed)

public:
    struct Actions {
        std::function<QCoro::Task<MailMessageDetails>(MailMessage)> loadDetails;
        std::function<QCoro::Task<>(MailAttachment)> openAttachment;
        std::function<QCoro::Task<>(MailAttachment)> saveAttachment;
        std::function<QCoro::Task<>(QList<MailAttachment>)> saveAllAttachments;
        std::function<void(MessageRef)> archive;
        std::function<void(MessageRef)> reply;
    };

    // HTML up to this size is turned into text at once (a few milliseconds);
    // a larger one on the thread pool, so that opening it never holds the
    // window.
    static constexpr qsizetype htmlReducedInPlaceLimit = 32 * 1024;

    static inline const QString loadFailedText = QStringLiteral("Não foi possível carregar a mensagem completa.");

    MessageReaderState(Actions actions, SharedImageStore images, QObject *parent = nullptr);
    ~MessageReaderState() override;

    // Shown: loads write their results. Showing a reader starts a load, as a
    // newly built reader does; hiding it drops the loads still running.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // The input message; another identity resets the choice and loads.
    void setMessage(MessageRef message);
    MessageRef message() const { return m_message; }

    static QString messageIdentity(const MailMessage *message);

    const std::optional<MailMessage> &loadedMessage() const { return m_loadedMessage; }
    const QList<MailAttachment> &loadedAttachments() const { return m_loadedAttachments; }
    std::optional<QString> detailsError() const { return m_detailsError; }

    bool hasMessage() const { return shownMessage() != nullptr; }
    bool canReply() const;
    QString subject() const;
    QString sender() const;
    QString senderInitials() const;
    QString recipientLine() const;
    bool showRaw() const { return m_showRaw; }
    void setShowRaw(bool raw);
    bool loadingDetails() const { return m_loadingDetails; }
    QString detailsErrorText() const { return m_detailsError.value_or(QString()); }
    bool hasDetailsError() const { return m_detailsError.has_value(); }
    bool showsHtml() const;
    QString htmlText() const;
    bool preparingText() const;
    QString bodyText() const;
    QString shownText() const { return showsHtml() ? htmlText() : bodyText(); }
    BodyChunkModel *bodyChunks() { return &m_bodyChunks; }
    bool showsAttachmentPanel() const;
    QString attachmentHeader() const;
    bool canSaveAll() const { return m_loadedAttachments.size() >= 2; }
    bool hasLoadedAttachments() const { return !m_loadedAttachments.isEmpty(); }
    QStringList attachmentNames() const;
    AttachmentListModel *attachmentModel() { return &m_attachments; }
    int loadGeneration() const { return m_loadGeneration; }

    // "Tentar novamente", and every load.
    Q_INVOKABLE void loadDetails();
    Q_INVOKABLE void archive();
    Q_INVOKABLE void reply();
    Q_INVOKABLE void saveAll();

signals:
    void changed();

private:
    QCoro::Task<> runLoad();
    // M: the loaded message when there is one, else the input message.
    const MailMessage *shownMessage() const;
    MessageRef shownMessageRef() const;
    void setLoaded(std::optional<MailMessage> message, QList<MailAttachment> attachments);
    bool isReduced(const QString &html) const { return html.isSharedWith(m_htmlSource) || html == m_htmlSource; }
    // Hands the body view what is shown now, once the text is ready.
    void refreshBody();
    QCoro::Task<> reduceHtmlOffThread(QString html);

    Actions m_actions;
    MessageRef m_message;
    bool m_shown = false;
    bool m_showRaw = false;
    bool m_loadingDetails = false;
    std::optional<QString> m_detailsError;
    std::optional<MailMessage> m_loadedMessage;
    QList<MailAttachment> m_loadedAttachments;
    int m_loadGeneration = 0;
    AttachmentListModel m_attachments;
    BodyChunkModel m_bodyChunks;
    // The clean text of the shown HTML, converted once per HTML text.
    mutable QString m_htmlSource;
    mutable QString m_htmlText;
    // The large HTML being converted on the thread pool, if any.
    QString m_pendingHtml;
};
