#pragma once

// The composer's state (`ComposerState` in QML): the typed recipients,
// subject and body, the picked attachments, the checks before sending and the
// send through the controller. A reply is prefilled from the message it
// answers. The state lives while its sheet is open; a send still running when
// the sheet goes on is not cancelled, but its outcome is not shown.
//
// What the composer holds is kept as a draft in "Rascunhos": a moment after
// the last change, when the sheet closes without sending, when a send starts
// and when the window closes. Opened with a draft, it is that draft again; an
// emptied composer removes its draft, and a sent one goes with the sending.

#include "screens/shell/forms_hub.h"

#include "sending/composer_draft.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isReply READ isReply CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString recipients READ recipients WRITE setRecipients NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(QStringList attachmentPaths READ attachmentPaths NOTIFY changed)
    Q_PROPERTY(QStringList attachmentNames READ attachmentNames NOTIFY changed)
    // Per attachment: its file is gone (a reopened draft's file removed since).
    Q_PROPERTY(QVariantList attachmentMissing READ attachmentMissing NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)

public:
    // From QML: the services of the running home screen, answering the
    // message the hub holds for the next composer (if any).
    explicit ComposerState(QObject *parent = nullptr);
    // `opened` is the message a reply answers, or a draft to write on.
    ComposerState(FormServices services, MessageRef opened, QObject *parent = nullptr);

    bool isReply() const { return m_isReply; }
    QString title() const;
    QString recipients() const { return m_recipients; }
    void setRecipients(const QString &text);
    QString subject() const { return m_subject; }
    void setSubject(const QString &text);
    QString body() const { return m_body; }
    void setBody(const QString &text);
    QStringList attachmentPaths() const { return m_attachments; }
    QStringList attachmentNames() const;
    QVariantList attachmentMissing() const;
    bool sending() const { return m_sending; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    QString sendLabel() const;

    // The checks before sending, in order; the first failure's text, or
    // absent when the draft may go.
    std::optional<QString> validationError() const;

    Q_INVOKABLE void selectAttachments();
    Q_INVOKABLE void removeAttachment(int index);
    Q_INVOKABLE void send();
    // The sheet is closing: a send still running shows nothing afterwards,
    // and what was not sent stays as a draft.
    Q_INVOKABLE void sheetClosed();

    // Keeps the draft now: stores what changed since the last time, or
    // removes the draft when the composer holds nothing any more.
    void keepDraftNow();
    // The draft record stored last, or null.
    MessageRef draftRecord() const { return m_draftRecord; }

    // Appends picked files in order, skipping paths already attached.
    void addAttachments(const QStringList &paths);

signals:
    void changed();
    // Sent: the sheet closes.
    void closeRequested();

private:
    QCoro::Task<void> runSelectAttachments();
    QCoro::Task<void> runSend(OutgoingMailDraft draft);
    void restoreDraft(const MessageRef &draft);
    void contentChanged();
    ComposerDraft content() const;
    bool holdsSomething() const;
    void checkAttachmentFiles();

    FormServices m_services;
    MessageRef m_replyTo;
    bool m_isReply = false;
    QString m_replyKey;  // the server key of the message answered
    // A fresh composer's prefill: a composer holding only that holds nothing.
    QString m_initialRecipients;
    QString m_initialSubject;
    MessageRef m_draftRecord;
    std::optional<ComposerDraft> m_keptContent;  // what m_draftRecord holds
    QTimer m_draftTimer;
    QList<bool> m_missing;
    bool m_sent = false;
    QString m_recipients;
    QString m_subject;
    QString m_body;
    QStringList m_attachments;
    bool m_sending = false;
    bool m_open = true;
    std::optional<QString> m_errorText;
};
