#pragma once

// The composer's state (`ComposerState` in QML): the typed recipients,
// subject and body, the picked attachments, the checks before sending and the
// send through the controller. A reply is prefilled from the message it
// answers. The state lives while its sheet is open; a send still running when
// the sheet goes on is not cancelled, but its outcome is not shown.

#include "screens/shell/forms_hub.h"

#include <QObject>
#include <QStringList>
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
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)

public:
    // From QML: the services of the running home screen, answering the
    // message the hub holds for the next composer (if any).
    explicit ComposerState(QObject *parent = nullptr);
    ComposerState(FormServices services, MessageRef replyTo, QObject *parent = nullptr);

    bool isReply() const { return bool(m_replyTo); }
    QString title() const;
    QString recipients() const { return m_recipients; }
    void setRecipients(const QString &text);
    QString subject() const { return m_subject; }
    void setSubject(const QString &text);
    QString body() const { return m_body; }
    void setBody(const QString &text);
    QStringList attachmentPaths() const { return m_attachments; }
    QStringList attachmentNames() const;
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
    // The sheet is closing: a send still running shows nothing afterwards.
    Q_INVOKABLE void sheetClosed();

    // Appends picked files in order, skipping paths already attached.
    void addAttachments(const QStringList &paths);

signals:
    void changed();
    // Sent: the sheet closes.
    void closeRequested();

private:
    QCoro::Task<void> runSelectAttachments();
    QCoro::Task<void> runSend(OutgoingMailDraft draft);

    FormServices m_services;
    MessageRef m_replyTo;
    QString m_recipients;
    QString m_subject;
    QString m_body;
    QStringList m_attachments;
    bool m_sending = false;
    bool m_open = true;
    std::optional<QString> m_errorText;
};
