/*
 * Turns the result of claiming a profile into what the user sees and whether the process
 * continues. A lock failure only logs a warning and lets the program go on, while a profile held
 * elsewhere stops it, with a line on standard error and, if the owner is silent, a small window
 * with its own event loop. In the process that continues, activation signals are later tied to the
 * engine's windows.
 */
#include "app/single_instance_start.h"

#include "storage/preferences.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QWindow>

#include <cstdio>

namespace {

// A window of its own, since the main window never loads in this process.
void showProfileTakenWindow()
{
    QQmlApplicationEngine engine;
    // Set before loading, because the root object cannot be created without its required property.
    engine.setInitialProperties({{QStringLiteral("message"), SingleInstanceTexts::runningSilent}});
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    required property string message
    visible: true
    title: "TAVRIMAIL"
    width: 420
    height: 180
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Label {
            text: message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Accessible.name: message
        }
        Button {
            text: "Fechar"
            Accessible.name: "Fechar"
            Layout.alignment: Qt.AlignRight
            onClicked: Qt.quit()
        }
    }
}
)"));
    // Without a window there is nothing to close, so the event loop would have no way to end.
    if (engine.rootObjects().isEmpty())
        return;
    QGuiApplication::exec();
}

} // namespace

QString tavrimailProfileDirectory()
{
    return QFileInfo(defaultPreferencesPath()).absolutePath();
}

bool takeProfileOrWakeRunningWindow(ProfileInstance &instance)
{
    switch (instance.start()) {
    case ProfileInstance::Start::first:
        return true;
    case ProfileInstance::Start::wokeRunning:
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstanceTexts::wokeRunning));
        return false;
    case ProfileInstance::Start::runningSilent:
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstanceTexts::runningSilent));
        showProfileTakenWindow();
        return false;
    case ProfileInstance::Start::failed:
        qWarning().noquote() << SingleInstanceTexts::lockFailed.arg(tavrimailProfileDirectory());
        return true;
    }
    return true;
}

void bringWindowForwardOnActivation(ProfileInstance &instance, QQmlApplicationEngine &engine)
{
    // The engine is the connection's context object: destroying it drops the connection, so the
    // lambda cannot use a dead reference.
    QObject::connect(&instance, &ProfileInstance::activationRequested, &engine, [&engine] {
        for (QObject *root : engine.rootObjects()) {
            if (auto *window = qobject_cast<QWindow *>(root)) {
                // Only a minimized window is restored; showNormal() would shrink a maximized one.
                if (window->windowState() & Qt::WindowMinimized)
                    window->showNormal();
                window->raise();
                window->requestActivate();
            }
        }
    });
}
