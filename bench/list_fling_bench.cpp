// Frame times while flinging the message list of the running home screen
// under Xvfb, with 10,000 messages in "Entrada", against the same flings over
// 50 messages in the same run (what the renderer costs without a long list).
// Reports, per case, the intervals between drawn frames (median, 95th
// percentile, longest, share over 16 ms) and the longest UI-thread stall.
// Also the UI-thread time to apply a synchronisation page of 20 new messages
// to 10,000 shown ones. Run: xvfb-run -a -s "-screen 0 1280x800x24" build/bench/list_fling_bench
#include "stall_meter.h"
#include "controller/controller_fakes.h"
#include "screens/home/home_state.h"
#include "screens/list/message_list_model.h"
#include "screens/shell/home_screen_session.h"
#include "screens/shell/theme_mode_store.h"
#include "screens/shell/ui_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Answers reads with no saved mode and accepts writes without keeping them, so the home screen
// starts with nothing stored and a run leaves no theme choice behind.
struct NoThemeStore : ThemeModeStore {
    QCoro::Task<std::optional<QString>> readThemeMode() override { co_return std::nullopt; }
    QCoro::Task<bool> writeThemeMode(QString) override { co_return true; }
};

// Builds messages with UIDs falling by one from topUid: inbox(50, 100000) runs from 100000 down to
// 99951. Callers that join two results must choose ranges that do not overlap, since the UID is
// what tells the generated messages apart.
QList<MailMessage> inbox(int count, qint64 topUid)
{
    QList<MailMessage> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        MailMessage m;
        m.uid = topUid - i;
        m.mailbox = QStringLiteral("INBOX");
        m.folder = FolderNames::inbox;
        m.sender = QStringLiteral("Remetente %1").arg(m.uid);
        m.senderEmail = QStringLiteral("r%1@example.com").arg(m.uid);
        m.subject = QStringLiteral("Assunto da mensagem número %1").arg(m.uid);
        m.preview = QStringLiteral("Prévia da mensagem %1, com texto bastante para ocupar as duas linhas da "
                                   "prévia na lista de mensagens.").arg(m.uid);
        m.body = m.preview;
        // Spreads row variants through the list: one message in four is unread (2,500 of 10,000)
        // and one in seven carries an attachment name, so a fling passes over differing rows.
        m.unread = i % 4 == 0;
        // Pads the minute to two digits, so i = 65 gives "10:05". The times repeat after 60
        // messages and do not follow the UID order.
        m.time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 7 == 0) m.attachmentNames = {QStringLiteral("anexo.pdf")};
        list.append(std::move(m));
    }
    return list;
}

// Intervals between frames drawn by the window (taken on the render thread).
class FrameMeter {
public:
    explicit FrameMeter(QQuickWindow *window)
    {
        // The direct connection runs the lambda on the thread that emits the signal. A queued call
        // would be stamped when the UI thread got round to it, mixing UI stalls into the frame
        // intervals. The lambda captures this, hence the disconnect in the destructor.
        m_connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            std::lock_guard lock(m_lock);
            if (!m_running) return;
            const qint64 now = m_clock.nsecsElapsed();
            // The first frame after start() has no predecessor and is just remembered, so n frames
            // give n - 1 intervals. Nanoseconds become milliseconds here: a gap of 16,700,000 is
            // stored as 16.7.
            if (m_last >= 0) m_intervals.push_back(double(now - m_last) / 1e6);
            m_last = now;
        }, Qt::DirectConnection);
    }
    ~FrameMeter() { QObject::disconnect(m_connection); }
    void start()
    {
        // start() and stop() are called from the UI thread while frames arrive on another, so the
        // lock covers the clock, the flag and the vector together.
        std::lock_guard lock(m_lock);
        m_intervals.clear();
        // -1 means no frame yet; 0 could be a genuine clock reading.
        m_last = -1;
        m_clock.start();
        m_running = true;
    }
    std::vector<double> stop()
    {
        std::lock_guard lock(m_lock);
        m_running = false;
        return m_intervals;
    }

private:
    QMetaObject::Connection m_connection;
    std::mutex m_lock;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    bool m_running = false;
    std::vector<double> m_intervals;
};


// Times are in milliseconds, distance in pixels, and overShare is a fraction from 0 to 1 that
// print() turns into a percentage. frames holds the number of intervals, one less than the frames
// seen.
struct FlingFigures {
    int frames = 0;
    double median = 0, p95 = 0, longest = 0, overShare = 0, stall = 0, distance = 0;
};

FlingFigures fling(QQuickWindow *window, QQuickItem *list, int flings)
{
    FrameMeter frames(window);
    StallMeter stall;
    // Lets pending work run out before either meter starts, so the figures begin with the flings.
    QTest::qWait(300);
    frames.start();
    stall.start();
    double travelled = 0;
    for (int i = 0; i < flings; ++i) {
        // Down the list, and back up every fourth fling.
        const double velocity = (i % 4 == 3) ? 2500 : -2500;
        const double before = list->property("contentY").toDouble();
        // Calls the list's flick by name through the meta-object, so the argument types given must
        // match its signature. A negative vertical velocity raises contentY: of 12 flings, those
        // with i = 3, 7 and 11 go back up and the other nine go down.
        QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, velocity));
        // Keeps the event loop running while the list moves, which the animation needs. After 4
        // seconds the loop goes on even if the list is still moving.
        QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 4000);
        // Sums absolute distances; signed ones would let the upward flings cancel part of the
        // downward ones.
        travelled += std::abs(list->property("contentY").toDouble() - before);
    }
    FlingFigures f;
    // Both meters stop before the sorting below, so the statistics are not part of what is
    // measured.
    f.stall = stall.stopMs();
    std::vector<double> intervals = frames.stop();
    f.frames = int(intervals.size());
    f.distance = travelled;
    // With no intervals the time figures stay 0; back() and the division by the size need at least
    // one element.
    if (intervals.empty()) return f;
    std::sort(intervals.begin(), intervals.end());
    f.median = intervals[intervals.size() / 2];
    // Picks an element by rank without interpolating: 200 sorted intervals give index 190, and the
    // median above takes index 100.
    f.p95 = intervals[std::min(intervals.size() - 1, intervals.size() * 95 / 100)];
    f.longest = intervals.back();
    f.overShare = double(std::count_if(intervals.begin(), intervals.end(), [](double ms) { return ms > 16.0; }))
        / double(intervals.size());
    return f;
}

void print(const char *name, const FlingFigures &f)
{
    std::printf("%-22s frames %5d  median %5.1f ms  p95 %5.1f ms  longest %6.1f ms  over 16 ms %5.1f%%  "
                "longest UI stall %6.1f ms  scrolled %.0f px\n",
                name, f.frames, f.median, f.p95, f.longest, 100.0 * f.overShare, f.stall, f.distance);
}

// session is null when the views failed to load, which is what callers test. The storage is shared
// with the session.
struct Run {
    std::unique_ptr<HomeScreenSession> session;
    std::shared_ptr<FakeMailboxStorage> storage;
};

Run startWith(const QList<MailMessage> &messages)
{
    Run run;
    run.storage = std::make_shared<FakeMailboxStorage>();
    SavedState &state = run.storage->toRestore.state;
    state.accounts = {QStringLiteral("eu@example.com")};
    state.activeAccount = state.accounts.first();
    state.passwords.insert(accountKey(state.accounts.first()), QStringLiteral("senha"));
    state.messages = messages;
    // The same messages go in twice, as the shown list and under the account's key, so both views
    // of the saved state agree.
    state.accountMessages.insert(accountKey(state.accounts.first()), messages);

    HomeScreenParts parts;
    parts.imapClient = std::make_shared<FakeMailServer>();
    parts.storage = run.storage;
    parts.mailSender = std::make_shared<FakeMailSender>();
    parts.fileOpener = std::make_shared<RecordingFileOpener>();
    parts.themeStore = std::make_shared<NoThemeStore>();
    // Zero durations remove the theme animation and the pause between synchronisation pages from
    // the run.
    parts.themeTransition = std::chrono::milliseconds(0);
    parts.syncPagePause = std::chrono::milliseconds(0);
    parts.initialSize = {1280, 800};
    run.session = std::make_unique<HomeScreenSession>(std::move(parts));
    if (!run.session->start()) {
        std::fprintf(stderr, "the views did not load\n");
        return {};
    }
    QTest::qWaitForWindowExposed(run.session->window());
    // Waits for the restore and for any synchronisation to end, up to 20 seconds, so that their
    // work does not fall inside the measured flings.
    QTest::qWaitFor([&] { return run.session->controller()->state().restored && !run.session->controller()->state().syncing; },
                    20000);
    QTest::qWait(500);
    return run;
}

QQuickItem *messageList(QQuickWindow *window)
{
    QQuickItem *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
    // Searches again from the content item if the window's own object tree has no match. Null goes
    // back to main, which then exits with 1.
    if (!list) list = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("messageList"));
    if (!list) std::fprintf(stderr, "no message list in the window\n");
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    prepareTavrimailUi(app);
    // The optional argument sets the number of flings. Text that is not a number reads as 0 and is
    // raised to 1.
    const int flings = argc > 1 ? std::max(1, atoi(argv[1])) : 12;

    {
        // The block ends this session before the large one starts, so two windows do not compete
        // for the UI thread.
        Run small = startWith(inbox(50, 100000));
        if (!small.session) return 1;
        QQuickItem *list = messageList(small.session->window());
        if (!list) return 1;
        print("50 messages (base)", fling(small.session->window(), list, flings));
    }
    {
        Run large = startWith(inbox(10000, 100000));
        if (!large.session) return 1;
        QQuickWindow *window = large.session->window();
        QQuickItem *list = messageList(window);
        if (!list) return 1;
        print("10,000 messages", fling(window, list, flings));

        // A synchronisation page of 20 new messages on top of the 10,000
        // shown: the models follow it by difference on the UI thread.
        MessageListModel *model = large.session->home()->messages();
        MessageList now = model->messages();
        // UIDs 100020 down to 100001 sit directly above the shown 100000, so the joined list keeps
        // falling order with no duplicates.
        const MessageList page = toMessageList(inbox(20, 100020));
        MessageList next = page + now;
        QElapsedTimer timer;
        timer.start();
        // The 10,020-row list was joined before the timer started, so the time covers this call
        // and not the copying. A result of 8 ms prints as 0.50 of a frame.
        model->setMessages(next);
        const double byDifference = double(timer.nsecsElapsed()) / 1e6;
        std::printf("sync page of 20 onto 10,000 shown rows, list model by difference: %.2f ms (%.2f of a 16 ms frame)\n",
                    byDifference, byDifference / 16.0);
    }
    return 0;
}
