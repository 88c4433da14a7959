#pragma once

// What the account form, the account manager and the composer work with (the
// singleton `Forms` of module Tavrimail): the home screen (snack bars, the
// frame), the controller whose operations they call, the IMAP client and the
// SMTP sender the application was composed with, and the file picker. Each
// sheet's state object is made when its sheet opens and takes these from here.

#include "controller/mailbox_controller.h"
#include "screens/shell/file_picker.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

struct FormServices {
    MailHomeScreen *screen = nullptr;  // must outlive the forms
    QPointer<MailboxController> controller;
    std::shared_ptr<ImapClient> imapClient;
    std::shared_ptr<MailSender> mailSender;
    std::shared_ptr<FilePicker> filePicker;
};

class FormsHub : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Forms)
    QML_SINGLETON

public:
    // `openComposerSheet` asks the views to open the composer answering a
    // message (null: a new message), and `composerReply` tells which message
    // the composer being opened answers: both go through the screen bridge,
    // which the reader's "Responder" uses too.
    FormsHub(FormServices services, std::function<void(MessageRef)> openComposerSheet,
             std::function<MessageRef()> composerReply, QObject *parent = nullptr);
    ~FormsHub() override;

    static FormsHub *create(QQmlEngine *, QJSEngine *);
    static void setInstance(FormsHub *hub);
    static FormsHub *instance();

    const FormServices &services() const { return m_services; }

    // Opens the composer answering `replyTo` (null: a new message).
    void openComposer(MessageRef replyTo);
    // The message the composer being opened answers, or null.
    MessageRef composerReply() const;

    // The reader's "Responder": a reply to the message open in the reader.
    Q_INVOKABLE void replyToSelectedMessage();

private:
    FormServices m_services;
    std::function<void(MessageRef)> m_openComposerSheet;
    std::function<MessageRef()> m_composerReply;
};
