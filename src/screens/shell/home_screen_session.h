#pragma once

// The running home screen: the screen bridge, the mailbox controller, the
// state the views read, the theme, the QML engine and its window, built from
// the outside parts it is given (mail server client, storage, sender, file
// opener, theme store). The application hands in the real parts, screen tests
// hand in fakes.
//
// Start: the window shows its first frame (the spinner) before the saved
// state or the theme is read. Stop, in this order: the bridge reports the
// screen gone (pending answers resolve as dismissed), the views go, then the
// controller.

#include "attachments/system_file_opener.h"
#include "controller/mailbox_controller.h"
#include "screens/list/message_list_model.h"
#include "screens/shell/file_picker.h"

#include <QRect>
#include <QString>

#include <chrono>
#include <memory>

class AttachmentImageStore;
class AttachmentPreviews;
class DialogFilePicker;
class FormsHub;
class HomeState;
class ReaderHub;
class QQmlApplicationEngine;
class QQuickWindow;
class ScreenBridge;
class ThemeModeStore;
class ThemeState;

struct HomeScreenParts {
    std::shared_ptr<ImapClient> imapClient;
    std::shared_ptr<MailboxStorage> storage;
    std::shared_ptr<MailSender> mailSender;
    std::shared_ptr<SystemFileOpener> fileOpener;
    // Where saved attachments go (the Downloads directory) and below which
    // the copies handed to the system's opener are written.
    StandardLocationLookup standardLocations = &QStandardPaths::writableLocation;
    QString temporaryBase = QDir::tempPath();
    std::shared_ptr<ThemeModeStore> themeStore;
    std::chrono::milliseconds themeTransition{250};
    std::function<QDateTime()> clock;            // default: now
    MessageListModel::Clock listClock;           // default: now (local)
    std::chrono::milliseconds syncPagePause{400};
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;  // default: a timer
    // Where the window's size and position are remembered between runs;
    // empty: not remembered.
    QString windowStatePath;
    // A first size for the window when none is remembered (tests set it).
    QSize initialSize{1280, 800};
    // The sheets' file and folder pickers; none: the system's dialogs.
    std::shared_ptr<FilePicker> filePicker;
};

class HomeScreenSession {
public:
    explicit HomeScreenSession(HomeScreenParts parts);
    ~HomeScreenSession();
    HomeScreenSession(const HomeScreenSession &) = delete;
    HomeScreenSession &operator=(const HomeScreenSession &) = delete;

    // Loads the views and shows the window; false when QML failed to load.
    // The saved state and the theme are read once the first frame is drawn.
    bool start();

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    ScreenBridge *bridge() const { return m_bridge.get(); }
    MailboxController *controller() const { return m_controller.get(); }
    HomeState *home() const { return m_home.get(); }
    ThemeState *theme() const { return m_theme.get(); }
    ReaderHub *reader() const { return m_reader.get(); }
    AttachmentPreviews *previews() const { return m_previews.get(); }
    FormsHub *forms() const { return m_forms.get(); }

    // Closes the views in the shutdown order (also done by the destructor).
    void stop();

private:
    void rememberWindowGeometry();
    void makeForms();

    HomeScreenParts m_parts;
    std::unique_ptr<ScreenBridge> m_bridge;
    std::unique_ptr<MailboxController> m_controller;
    std::unique_ptr<ThemeState> m_theme;
    std::unique_ptr<HomeState> m_home;
    std::shared_ptr<AttachmentImageStore> m_images;
    std::unique_ptr<AttachmentPreviews> m_previews;
    std::unique_ptr<ReaderHub> m_reader;
    // What the account form, the account manager and the composer work with.
    std::unique_ptr<DialogFilePicker> m_dialogPicker;
    std::unique_ptr<FormsHub> m_forms;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    bool m_stopped = false;
};
