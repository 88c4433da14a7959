#pragma once

// The readers of the home screen (the singleton `Reader` of module
// Tavrimail): the pane's reader, which follows the controller's selection,
// and one reader per message page, which keeps the message it was opened
// with. Each reader reaches the controller only through its actions.

#include "screens/reader/attachment_image_store.h"
#include "screens/reader/message_reader_state.h"

#include <QObject>

#include <functional>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class MailboxController;
class ScreenBridge;
class QQmlEngine;
class QJSEngine;

class ReaderHub : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Reader)
    QML_SINGLETON
    Q_PROPERTY(MessageReaderState *pane READ pane CONSTANT)

public:
    // "Responder" opens the composer through `reply`; without it, through
    // the bridge's composer seam.
    using ReplyAction = std::function<void(MessageRef)>;
    ReaderHub(MailboxController *controller, ScreenBridge *bridge, SharedImageStore images,
              ReplyAction reply = {}, QObject *parent = nullptr);
    ~ReaderHub() override;

    static ReaderHub *create(QQmlEngine *, QJSEngine *);
    static void setInstance(ReaderHub *hub);

    MessageReaderState *pane() { return m_pane; }
    // A reader for a new message page, shown at once.
    MessageReaderState *openPage(MessageRef message);
    // The page has gone: its reader stops and goes.
    Q_INVOKABLE void closePage(MessageReaderState *reader);
    // The pane is on screen (the window is 680 or more wide).
    Q_INVOKABLE void setPaneShown(bool shown);
    // Every reader stops (the home screen is closing).
    void stopAll();

private:
    MessageReaderState::Actions actions();
    void followSelection();

    QPointer<MailboxController> m_controller;
    ScreenBridge *m_bridge;
    SharedImageStore m_images;
    ReplyAction m_reply;
    MessageReaderState *m_pane;
    QList<QPointer<MessageReaderState>> m_pages;
};
