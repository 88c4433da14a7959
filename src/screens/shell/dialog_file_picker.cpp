#include "screens/shell/dialog_file_picker.h"

#include <QCoro/QCoroFuture>
#include <QJSEngine>
#include <QQmlEngine>

namespace {
DialogFilePicker *g_instance = nullptr;
}

DialogFilePicker::DialogFilePicker(QObject *parent) : QObject(parent) {}

DialogFilePicker::~DialogFilePicker()
{
    cancel();
    if (g_instance == this) g_instance = nullptr;
}

DialogFilePicker *DialogFilePicker::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void DialogFilePicker::setInstance(DialogFilePicker *picker) { g_instance = picker; }

QCoro::Task<QStringList> DialogFilePicker::pickFiles(QString acceptLabel)
{
    cancel();
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> answer = promise->future();
    m_pending = promise;
    emit filesRequested(acceptLabel);
    const QStringList paths = co_await answer;
    co_return paths;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickDirectory(QString initialDirectory, QString acceptLabel)
{
    cancel();
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> answer = promise->future();
    m_pending = promise;
    const QUrl initial = initialDirectory.trimmed().isEmpty() ? QUrl() : QUrl::fromLocalFile(initialDirectory.trimmed());
    emit directoryRequested(initial, acceptLabel);
    const QStringList paths = co_await answer;
    if (paths.isEmpty()) co_return std::nullopt;
    co_return paths.constFirst();
}

void DialogFilePicker::answerFiles(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &url : files)
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    resolve(paths);
}

void DialogFilePicker::answerDirectory(const QUrl &directory)
{
    resolve(directory.isLocalFile() ? QStringList{directory.toLocalFile()} : QStringList{});
}

void DialogFilePicker::cancel() { resolve({}); }

void DialogFilePicker::resolve(QStringList paths)
{
    if (!m_pending) return;
    auto promise = std::move(m_pending);
    m_pending.reset();
    promise->addResult(paths);
    promise->finish();
}
