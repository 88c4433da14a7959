// A process that writes in the composer over the real saved state (the
// preferences and the cache file of a profile), to be killed while it runs.
//
//   draft_typist type ROUND   opens the composer (round 1) or the draft left in
//                             "Rascunhos" (later rounds), types this round's
//                             line one key at a time, prints "typed" and waits
//                             to be killed.
//   draft_typist check ROUND  restores the profile and exits 0 when "Rascunhos"
//                             holds exactly one draft with every round's
//                             typing up to ROUND, 1 (and says why) otherwise.
//
// The profile is where the environment's XDG directories point.

#include "screens/composer/composer_state.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "controller/saved_state_mailbox_storage.h"
#include "support/fake_credential_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

const QString account = QStringLiteral("ana@exemplo.com.br");
const QString recipients = QStringLiteral("bruno@exemplo.com; carla@exemplo.com");
const QString subject = QStringLiteral("Relatório (rascunho)");

QString roundLine(int round) { return QStringLiteral("Rodada %1: olá, ação e coração.\n").arg(round); }

QString bodyAfter(int round)
{
    QString body;
    for (int r = 1; r <= round; ++r) body += roundLine(r);
    return body;
}

// A home screen that is always shown and answers nothing.
struct SilentHomeScreen : MailHomeScreen {
    bool isShown() const override { return true; }
    void showSnackBar(const QString &, SnackEntry, std::chrono::milliseconds, std::optional<SnackAction>) override {}
    void hideCurrentSnackBar() override {}
    QCoro::Task<std::optional<bool>> askConfirmation(Confirmation) override { co_return std::nullopt; }
    void showAccountSheet(std::optional<QString>) override {}
    double windowWidth() const override { return 1280; }
    void pushMessagePage(MessageRef) override {}
    QCoro::Task<MessageRef> showSearch(MessageList, QString) override { co_return MessageRef{}; }
    void closeTopmostRoute() override {}
    void runAfterFrame(std::function<void()> callback) override { QTimer::singleShot(0, std::move(callback)); }
};

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

MessageList draftsOf(const MailboxController &controller)
{
    MessageList drafts;
    for (const MessageRef &m : controller.state().messages)
        if (m->folder == FolderNames::drafts) drafts.append(m);
    return drafts;
}

int fail(const char *why)
{
    std::fprintf(stderr, "draft_typist: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s type|check ROUND\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    const int round = QByteArray(argv[2]).toInt();

    auto credentials = std::make_shared<FakeCredentialStore>();
    SavedStateStoreOptions options;
    options.preferencesPath = defaultPreferencesPath();
    auto savedState = std::make_shared<SavedStateStore>(options, credentials);
    SilentHomeScreen screen;
    MailboxControllerServices services;
    services.screen = &screen;
    services.storage = std::make_shared<SavedStateMailboxStorage>(savedState, credentials);
    MailboxController controller(services);
    controller.initState();
    if (!waitUntil([&] { return controller.restored(); }, 10000)) return fail("the saved state was not restored");

    if (mode == "check") {
        const MessageList drafts = draftsOf(controller);
        if (drafts.size() != 1) {
            std::fprintf(stderr, "draft_typist: %lld drafts after round %d\n", static_cast<long long>(drafts.size()), round);
            return 1;
        }
        const std::optional<ComposerDraft> kept = composerDraftFromMessage(*drafts.first());
        if (!kept) return fail("the draft does not read back");
        if (kept->recipients != recipients || kept->subject != subject) return fail("recipients or subject differ");
        if (kept->body != bodyAfter(round)) {
            std::fprintf(stderr, "draft_typist: body after round %d is \"%s\"\n", round, qPrintable(kept->body));
            return 1;
        }
        return 0;
    }

    if (controller.state().accounts.isEmpty()) {
        TavriLoginResult login;
        login.success = true;
        login.email = account;
        login.password = QStringLiteral("senha");
        controller.addAccount(login);
    }
    FormServices forms;
    forms.screen = &screen;
    forms.controller = &controller;
    const MessageList drafts = draftsOf(controller);
    ComposerState composer(forms, drafts.isEmpty() ? MessageRef{} : drafts.first());
    if (round == 1) {
        composer.setRecipients(recipients);
        composer.setSubject(subject);
    }
    // One key at a time, as fast as a quick typist.
    const QString line = roundLine(round);
    qsizetype typed = 0;
    QTimer keys;
    keys.setInterval(15);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        composer.setBody(composer.body() + line.at(typed++));
        if (typed < line.size()) return;
        keys.stop();
        std::printf("typed\n");
        std::fflush(stdout);
    });
    keys.start();
    return app.exec();  // until killed
}
