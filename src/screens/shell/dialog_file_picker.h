#pragma once

// The real file picker: asks the views (the singleton `Pickers`, answered by
// SystemPickers.qml with Qt Quick Dialogs) and waits for their answer. One
// request at a time; a new request or the end of the screen answers a
// pending one as cancelled.

#include "screens/shell/file_picker.h"

#include <QObject>
#include <QPromise>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

class DialogFilePicker : public QObject, public FilePicker {
    Q_OBJECT
    QML_NAMED_ELEMENT(Pickers)
    QML_SINGLETON

public:
    // No default argument: QML takes the instance from create().
    explicit DialogFilePicker(QObject *parent);
    ~DialogFilePicker() override;

    static DialogFilePicker *create(QQmlEngine *, QJSEngine *);
    static void setInstance(DialogFilePicker *picker);

    QCoro::Task<QStringList> pickFiles(QString acceptLabel) override;
    QCoro::Task<std::optional<QString>> pickDirectory(QString initialDirectory, QString acceptLabel) override;

    // From the views.
    Q_INVOKABLE void answerFiles(const QList<QUrl> &files);
    Q_INVOKABLE void answerDirectory(const QUrl &directory);
    Q_INVOKABLE void cancel();

signals:
    void filesRequested(const QString &acceptLabel);
    void directoryRequested(const QUrl &initialDirectory, const QString &acceptLabel);

private:
    void resolve(QStringList paths);

    std::shared_ptr<QPromise<QStringList>> m_pending;
};
