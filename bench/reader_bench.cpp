// UI-thread stalls of the reader, in the running home screen under Xvfb:
// opening a message with a 2 MB plain body, one with 40 image attachments
// of 2 MB each (thumbnails decoded off the UI thread), and one with a 2 MB
// HTML body. Reports
// the longest gap between ticks of a 2 ms timer from the click until the
// reader has settled, beside the same figure for a small message opened in
// the same run (the baseline: what a frame of the reader costs anyway).
// Run: xvfb-run -a build/bench/reader_bench
#include "stall_meter.h"
#include "controller/controller_fakes.h"
#include "screens/reader/message_reader_state.h"
#include "screens/reader/reader_hub.h"
#include "screens/shell/home_screen_session.h"
#include "screens/shell/theme_mode_store.h"
#include "screens/shell/ui_setup.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Reports no saved theme and drops what it is asked to write, so the reader is measured without
// any theme choice from earlier runs.
struct NoThemeStore : ThemeModeStore {
    QCoro::Task<std::optional<QString>> readThemeMode() override { co_return std::nullopt; }
    QCoro::Task<bool> writeThemeMode(QString) override { co_return true; }
};


// Makes an image whose file size follows from its side: random pixels hardly compress, and
// compression is set to 0 as well. For side 820 the pixels alone take 820 x 820 x 3 = 2,017,200
// bytes.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // Forces the top byte to 0xFF, since Format_RGB32 expects it set; the other 24 bits stay
        // random.
        for (int x = 0; x < side; ++x) line[x] = random->generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(0);
    writer.write(image);
    return bytes;
}

// Fills what the four test messages share and leaves the bodies to the caller. UID, subject and
// time also make up the row name that openAndMeasure looks for, so together they must differ
// between messages; UID 12 gives the time "09:12".
MailMessage baseMessage(qint64 uid, QString subject)
{
    MailMessage m;
    m.uid = uid;
    m.mailbox = QStringLiteral("INBOX");
    m.folder = FolderNames::inbox;
    m.sender = QStringLiteral("Ana");
    m.senderEmail = QStringLiteral("ana@example.com");
    m.subject = std::move(subject);
    m.time = QStringLiteral("09:%1").arg(uid);
    m.preview = QStringLiteral("...");
    return m;
}

MailMessage plainBodyMessage()
{
    QString body;
    // Counts UTF-16 units, not bytes, and stops at the first whole sentence that reaches
    // 2,097,152.
    while (body.size() < 2 * 1024 * 1024)
        body += QStringLiteral("Linha de texto comum do corpo da mensagem, com palavras e números 12345. ");
    MailMessage m = baseMessage(10, QStringLiteral("Corpo grande"));
    m.body = body;
    // The empty line after the headers is what separates them from the body in the mail source, so
    // the second newline has to stay.
    m.rawBody = QStringLiteral("Subject: Corpo grande\nContent-Type: text/plain; charset=utf-8\n\n") + body;
    return m;
}

MailMessage htmlBodyMessage()
{
    QString html = QStringLiteral("<html><body>");
    // The limit applies before the closing tags are added, so the markup ends complete, slightly
    // above 2,097,152 characters.
    while (html.size() < 2 * 1024 * 1024)
        html += QStringLiteral("<p>Par\u00e1grafo de uma <b>newsletter</b> com <a href=\"https://exemplo.com/x\">link</a> "
                               "e texto comum, n\u00fameros 12345.</p>\n");
    html += QStringLiteral("</body></html>");
    MailMessage m = baseMessage(13, QStringLiteral("HTML grande"));
    m.htmlBody = html;
    // The plain text stays one word long, which leaves the HTML as the large part of this message.
    m.body = QStringLiteral("Par\u00e1grafo");
    m.rawBody = QStringLiteral("Subject: HTML grande\nContent-Type: text/html; charset=utf-8\n\n") + html;
    return m;
}

// The baseline case: it has the same fields as the plain message but a single line of text, so the
// two differ mainly in body size.
MailMessage smallMessage()
{
    MailMessage m = baseMessage(12, QStringLiteral("Curta"));
    m.body = QStringLiteral("Uma linha.");
    m.rawBody = QStringLiteral("Subject: Curta\nContent-Type: text/plain; charset=utf-8\n\nUma linha.\n");
    return m;
}

MailMessage imagesMessage(int count)
{
    const QByteArray png = noisePng(820);  // about 2 MB
    QString raw = QStringLiteral("Subject: Fotos\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                 "--b\nContent-Type: text/plain\n\nFotos\n");
    // The image is encoded and wrapped once and the text reused for all attachments, so 40 parts
    // cost one encoding. Each part still carries its own copy in the source, about 2.7 million
    // characters.
    const QByteArray encoded = png.toBase64();
    QString lines;
    // Wraps at 76 characters, the longest line MIME allows for base64. mid() returns what remains
    // for the last, shorter line.
    for (qsizetype at = 0; at < encoded.size(); at += 76) lines += QString::fromLatin1(encoded.mid(at, 76)) + '\n';
    MailMessage m = baseMessage(11, QStringLiteral("Quarenta fotos"));
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("foto%1.png").arg(i);
        // One arg() call replaces both %1 marks, so name and filename agree. It binds to the
        // literal alone; the image text is added afterwards and is not scanned for marks.
        raw += QStringLiteral("--b\nContent-Type: image/png; name=\"%1\"\nContent-Disposition: attachment; "
                              "filename=\"%1\"\nContent-Transfer-Encoding: base64\n\n").arg(name) + lines;
        m.attachmentNames.append(name);
    }
    // The boundary followed by two dashes closes the multipart; it must come after the last
    // attachment.
    raw += QStringLiteral("--b--\n");
    m.rawBody = raw;
    m.body = QStringLiteral("Fotos");
    std::printf("image attachment: %.1f MB each, message source %.1f MB\n", png.size() / 1048576.0,
                raw.size() / 1048576.0);
    return m;
}

// List rows are children of their view in the item tree only.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Depth-first search that returns the first item with this name, the root included, or null if
    // the subtree has none.
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

// Returns the longest UI-thread stall in milliseconds from just before the click until waitMs has
// passed, or -1 if the row did not appear.
double openAndMeasure(HomeScreenSession &session, const MailMessage &message, int waitMs)
{
    QQuickWindow *window = session.window();
    QQuickItem *row = nullptr;
    // Gives, for example, "messageRow_12-Curta-09:12". Subject and time go in through one arg()
    // call, so a percent mark in the subject would not be taken for a placeholder.
    const QString name = QStringLiteral("messageRow_%1-%2-%3").arg(message.uid).arg(message.subject, message.time);
    // The view may not have created the row yet, so the search repeats for up to 5 seconds while
    // events are handled.
    QTest::qWaitFor([&] {
        row = findItem(window->contentItem(), name);
        return row != nullptr;
    }, 5000);
    if (!row) return -1;
    // Starts after the row is found, which keeps the repeated tree searches out of the
    // measurement.
    StallMeter meter;
    meter.start();
    // mouseClick takes window coordinates, so the row's middle is mapped to the scene first.
    const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    // A fixed wait rather than a completion signal: waitMs must be long enough for the reader to
    // finish, since a stall after it is not seen.
    QTest::qWait(waitMs);
    return meter.stopMs();
}

} // namespace

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    prepareTavrimailUi(app);

    // The large messages are built before the window exists, so generating them cannot show up as
    // a stall.
    const MailMessage plain = plainBodyMessage();
    const MailMessage images = imagesMessage(40);
    const MailMessage small = smallMessage();
    const MailMessage html = htmlBodyMessage();

    auto storage = std::make_shared<FakeMailboxStorage>();
    SavedState &state = storage->toRestore.state;
    state.accounts = {QStringLiteral("eu@example.com")};
    state.activeAccount = state.accounts.first();
    state.passwords.insert(accountKey(state.accounts.first()), QStringLiteral("senha"));
    state.messages = {small, images, plain, html};
    // Stores the same four messages under the account's key, matching the list shown at start.
    state.accountMessages.insert(accountKey(state.accounts.first()), state.messages);

    HomeScreenParts parts;
    parts.imapClient = std::make_shared<FakeMailServer>();
    parts.storage = storage;
    parts.mailSender = std::make_shared<FakeMailSender>();
    parts.fileOpener = std::make_shared<RecordingFileOpener>();
    parts.themeStore = std::make_shared<NoThemeStore>();
    parts.themeTransition = std::chrono::milliseconds(0);
    parts.initialSize = {1280, 800};
    HomeScreenSession session(std::move(parts));
    if (!session.start()) return 1;
    QTest::qWaitForWindowExposed(session.window());
    QTest::qWaitFor([&] { return session.controller()->state().restored; }, 10000);
    QTest::qWait(500);

    // Runs first because the later figures are divided by it: 30 ms against a baseline of 10 ms
    // prints as 3.0 x.
    const double baseline = openAndMeasure(session, small, 1500);
    std::printf("baseline, a one-line message: longest UI-thread stall %.1f ms\n", baseline);
    const double plainStall = openAndMeasure(session, plain, 3000);
    std::printf("2 MB plain body: longest UI-thread stall %.1f ms (%.1f x baseline)\n", plainStall,
                plainStall / baseline);
    // Allows 8 seconds instead of 3, as 40 thumbnails have to be decoded before the reader
    // settles.
    const double imagesStall = openAndMeasure(session, images, 8000);
    std::printf("40 images of 2 MB: longest UI-thread stall %.1f ms (%.1f x baseline)\n", imagesStall,
                imagesStall / baseline);
    const double htmlStall = openAndMeasure(session, html, 3000);
    std::printf("2 MB HTML body: longest UI-thread stall %.1f ms (%.1f x baseline)\n", htmlStall,
                htmlStall / baseline);
    return 0;
}
