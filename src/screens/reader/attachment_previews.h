#pragma once

// The preview dialogs of attachments (the singleton `Previews` of module
// Tavrimail): the text preview and the image preview, one at a time. Each
// show… answers when its dialog closes; "Baixar" saves through the save
// action and leaves the dialog open. A newer preview closes the older one.

#include "records/mail_records.h"
#include "screens/reader/attachment_image_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPromise>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

class AttachmentPreviews : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Previews)
    QML_SINGLETON
    Q_PROPERTY(QString kind READ kind NOTIFY changed)  // "", "text" or "image"
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)  // counts the previews shown

public:
    using SaveAction = std::function<QCoro::Task<>(MailAttachment)>;

    explicit AttachmentPreviews(SharedImageStore images, QObject *parent = nullptr);
    ~AttachmentPreviews() override;

    static AttachmentPreviews *create(QQmlEngine *, QJSEngine *);
    static void setInstance(AttachmentPreviews *previews);

    void setSaveAction(SaveAction save) { m_save = std::move(save); }

    QCoro::Task<> showText(MailAttachment attachment);
    QCoro::Task<> showImage(MailAttachment attachment);

    QString kind() const { return m_kind; }
    QString fileName() const { return m_attachment.fileName; }
    QString text() const { return m_text; }
    QString imageSource() const;
    int serial() const { return m_serial; }

    Q_INVOKABLE void download();
    // The dialog has closed (any way: "Fechar", Esc, the screen going).
    Q_INVOKABLE void close();
    // Closes the preview `serial` only; a newer one stays.
    Q_INVOKABLE void closePreview(int serial);
    Q_INVOKABLE void copyToClipboard(const QString &text);

signals:
    void changed();

private:
    QCoro::Task<> show(QString kind, MailAttachment attachment, QString text);

    SharedImageStore m_images;
    SaveAction m_save;
    QString m_kind;
    MailAttachment m_attachment;
    QString m_text;
    QString m_imageToken;
    int m_serial = 0;
    std::shared_ptr<QPromise<void>> m_closed;
};
