/*
 * Builds the objects behind one mail window, runs them and takes them down. The constructor links
 * bridge, controller, theme, home state, reader, previews and forms, largely through bare
 * pointers. start() installs them as the instances QML picks up, loads the main window and puts
 * off reading saved state until a frame is drawn. stop() tears down in an order that keeps pointer
 * targets alive until their users are gone. The window geometry is written on close or stop and
 * read at the next start.
 */
#include "screens/shell/home_screen_session.h"

#include "screens/controls/rounded_icon_provider.h"
#include "screens/home/home_state.h"
#include "screens/reader/attachment_image_provider.h"
#include "screens/reader/attachment_previews.h"
#include "screens/reader/reader_hub.h"
#include "screens/shell/dialog_file_picker.h"
#include "screens/shell/forms_hub.h"
#include "screens/shell/screen_bridge.h"
#include "screens/shell/theme_state.h"
#include "screens/shell/ui_setup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");

// Keeps a remembered window on a screen that still exists.
std::optional<QRect> rememberedGeometry(const QString &path)
{
    if (path.isEmpty()) return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    const QRect rect = settings.value(geometryKey).toRect();
    // A missing key gives a null rectangle, which isValid() rejects, so a first run ends here. A
    // 300x600 rectangle is refused too, as its width is below 320.
    if (!rect.isValid() || rect.width() < 320 || rect.height() < 240) return std::nullopt;
    // Overlapping a screen by any part is enough to keep the position.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect)) return rect;
    // The size survives without its screen: 1280x800 at (5000, 0) on a monitor since unplugged
    // comes back as 1280x800 at (0, 0).
    return QRect(QPoint(), rect.size());
}

// Tells when the user closes the window (nothing in the views refuses that).
class WindowCloseWatcher : public QObject {
public:
    // Being a child of the window, the watcher is deleted with it and needs no other owner.
    WindowCloseWatcher(QObject *window, std::function<void()> onClose) : QObject(window), m_onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_onClose) m_onClose();
        // False passes the event on to the window; true would swallow it and the window would not
        // close.
        return false;
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

HomeScreenSession::HomeScreenSession(HomeScreenParts parts) : m_parts(std::move(parts))
{
    m_bridge = std::make_unique<ScreenBridge>(nullptr);

    MailboxControllerServices services;
    services.screen = m_bridge.get();
    services.imapClient = m_parts.imapClient;
    services.storage = m_parts.storage;
    services.mailSender = m_parts.mailSender;
    services.fileOpener = m_parts.fileOpener.get();
    services.standardLocations = m_parts.standardLocations;
    services.temporaryBase = m_parts.temporaryBase;
    // The reader's previews; the warning before unsafe files is the
    // bridge's confirmation dialog (the controller's default).
    m_images = std::make_shared<AttachmentImageStore>();
    m_previews = std::make_unique<AttachmentPreviews>(m_images);
    // The two dialog callbacks keep this bare pointer, so the previews must outlive the controller
    // that holds them.
    AttachmentPreviews *previews = m_previews.get();
    services.attachmentDialogs.showImage = [previews](MailAttachment attachment) {
        return previews->showImage(std::move(attachment));
    };
    services.attachmentDialogs.showText = [previews](MailAttachment attachment) {
        return previews->showText(std::move(attachment));
    };
    // Copied only when given, since an empty function would replace the default.
    if (m_parts.clock) services.clock = m_parts.clock;
    services.syncPagePause = m_parts.syncPagePause;
    if (m_parts.pause) services.pause = m_parts.pause;
    m_controller = std::make_unique<MailboxController>(std::move(services));

    m_theme = std::make_unique<ThemeState>(m_parts.themeStore, m_parts.themeTransition);
    m_home = std::make_unique<HomeState>(m_controller.get(), m_bridge.get(), nullptr, m_parts.listClock);

    // The previews outlive the controller in stop(), so their save action watches it through a
    // QPointer and does nothing once it is gone.
    QPointer<MailboxController> controller = m_controller.get();
    m_previews->setSaveAction([controller](MailAttachment attachment) -> QCoro::Task<> {
        if (!controller) co_return;
        QCoro::Task<std::optional<QString>> save = controller->downloadAttachment(std::move(attachment));
        co_await std::move(save);
    });
    // "Responder" opens the composer as a reply to the reader's message.
    m_reader = std::make_unique<ReaderHub>(m_controller.get(), m_bridge.get(), m_images, [this](MessageRef message) {
        // m_forms is still null while the reader is built, because makeForms() runs last; the
        // lambda looks it up at call time.
        if (m_forms) m_forms->openComposer(std::move(message));
    });
    // The bridge's page factory keeps this bare pointer, so stop() empties the factory before
    // deleting the reader.
    ReaderHub *reader = m_reader.get();
    m_bridge->setMessagePageReaders([reader](MessageRef message) -> QObject * { return reader->openPage(std::move(message)); });
    makeForms();
}

void HomeScreenSession::makeForms()
{
    // The forms reach the IMAP client and the sender the session was built
    // with, the same ones the controller uses.
    m_dialogPicker = std::make_unique<DialogFilePicker>(nullptr);
    FormServices services;
    services.screen = m_bridge.get();
    services.controller = m_controller.get();
    services.imapClient = m_parts.imapClient;
    services.mailSender = m_parts.mailSender;
    services.filePicker = m_parts.filePicker;
    // The empty deleter leaves ownership with m_dialogPicker, so the forms have to be destroyed
    // before it.
    if (!services.filePicker)  // not owned: the session keeps the dialogs' picker
        services.filePicker = std::shared_ptr<FilePicker>(m_dialogPicker.get(), [](FilePicker *) {});
    ScreenBridge *bridge = m_bridge.get();
    // The hub gets one callback that opens the composer through the bridge and one that reads back
    // the reply target openComposer() stored there.
    m_forms = std::make_unique<FormsHub>(
        std::move(services), [bridge](MessageRef replyTo) { bridge->openComposer(std::move(replyTo)); },
        [bridge] { return bridge->composerReplyTo(); });
}

// Plain member destruction runs in reverse declaration order and would delete the previews before
// the controller that points at them; stop() sets the order instead.
HomeScreenSession::~HomeScreenSession() { stop(); }

bool HomeScreenSession::start()
{
    // The instances go in before load(), because the views ask for their singletons while loading
    // and ScreenBridge::create() asserts that one is there.
    ScreenBridge::setInstance(m_bridge.get());
    HomeState::setInstance(m_home.get());
    ThemeState::setInstance(m_theme.get());
    ReaderHub::setInstance(m_reader.get());
    AttachmentPreviews::setInstance(m_previews.get());
    FormsHub::setInstance(m_forms.get());
    DialogFilePicker::setInstance(m_dialogPicker.get());

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of both providers. The attachment provider shares m_images with
    // the previews and the reader.
    m_engine->addImageProvider(QStringLiteral("tavri"), new RoundedIconProvider);
    m_engine->addImageProvider(AttachmentImageUrls::providerId, new AttachmentImageProvider(m_images));
    QVariantMap initial;
    const std::optional<QRect> geometry = rememberedGeometry(m_parts.windowStatePath);
    const QRect rect = geometry.value_or(QRect(QPoint(), m_parts.initialSize));
    initial.insert(QStringLiteral("width"), rect.width());
    initial.insert(QStringLiteral("height"), rect.height());
    // With nothing remembered, x and y stay unset and the window system chooses the position.
    if (geometry) {
        initial.insert(QStringLiteral("x"), rect.x());
        initial.insert(QStringLiteral("y"), rect.y());
    }
    m_engine->setInitialProperties(initial);
    m_engine->load(mainWindowQmlUrl());
    // load() returns nothing, so a failed load shows as an empty root list. Engine and instances
    // then stay in place until stop().
    if (m_engine->rootObjects().isEmpty()) return false;
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!m_window) return false;

    m_bridge->setWindow(m_window);
    // Until this call the bridge drops snack bars and pages and answers questions as dismissed, so
    // it precedes initState().
    m_bridge->setShown(true);
    // A closed window is a screen gone: pending answers resolve as dismissed
    // while the event loop still runs, so the operations waiting on them end.
    m_window->installEventFilter(new WindowCloseWatcher(m_window, [this] {
        // The window still counts as visible during its close event, which saving the geometry
        // requires.
        rememberWindowGeometry();
        m_bridge->setShown(false);
    }));
    // The spinner is drawn before anything is read.
    QPointer<MailboxController> controller = m_controller.get();
    QPointer<ThemeState> theme = m_theme.get();
    m_bridge->runAfterFrame([controller, theme] {
        if (theme) theme->restoreTheme();
        if (controller) controller->initState();
    });
    return true;
}

void HomeScreenSession::rememberWindowGeometry()
{
    // A closed window was remembered as it closed; afterwards its geometry
    // no longer tells where it was.
    if (!m_window || !m_window->isVisible() || m_parts.windowStatePath.isEmpty()) return;
    // These sizes are not the one to return to, so the last normal geometry on file is kept.
    if (m_window->visibility() == QWindow::Maximized || m_window->visibility() == QWindow::FullScreen) return;
    QSettings settings(m_parts.windowStatePath, QSettings::IniFormat);
    settings.setValue(geometryKey, m_window->geometry());
}

void HomeScreenSession::stop()
{
    // The destructor calls this again after an explicit stop, when the members below are already
    // null.
    if (m_stopped) return;
    m_stopped = true;
    rememberWindowGeometry();
    m_bridge->setShown(false);
    m_reader->stopAll();
    m_previews->close();
    // This deletes the QML objects, the window among them, while the state their bindings read
    // still exists. m_window dangles until the next line.
    m_engine.reset();
    m_window = nullptr;
    HomeState::setInstance(nullptr);
    ThemeState::setInstance(nullptr);
    ReaderHub::setInstance(nullptr);
    AttachmentPreviews::setInstance(nullptr);
    ScreenBridge::setInstance(nullptr);
    m_bridge->setMessagePageReaders({});
    m_reader.reset();
    FormsHub::setInstance(nullptr);
    DialogFilePicker::setInstance(nullptr);
    m_forms.reset();
    m_dialogPicker.reset();
    m_home.reset();
    m_controller.reset();
    m_theme.reset();
    m_previews.reset();
    // Last, because controller, home state, reader and forms were all given the bridge's pointer.
    m_bridge.reset();
}
