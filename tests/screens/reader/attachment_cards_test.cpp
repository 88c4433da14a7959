// What an attachment card shows for each kind of file, and how its open and
// save actions mark it busy.

#include "screens/reader/attachment_list_model.h"
#include "screens/reader/attachment_presentation.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The bytes are size copies of 'x', so the length is all a size check can read from them. The
// index is not set here: a test with several cards sets it, because the card key begins with it.
MailAttachment attachment(QString name, QString type, qsizetype size = 10, QString disposition = {})
{
    MailAttachment a;
    a.fileName = std::move(name);
    a.mimeType = std::move(type);
    a.bytes = QByteArray(size, 'x');
    a.disposition = std::move(disposition);
    return a;
}

// The values sit on both sides of each step. The unit is chosen before rounding, so 1048575 bytes,
// one short of a megabyte, still reads 1024 KB. Kilobytes lose their decimal from ten on: 10239 is
// 9.999 KB and rounds to 10.0 KB, while 10240 gives 10 KB. Megabytes keep it, as 1024.0 MB shows.
TEST(AttachmentSize, FollowsTheUnitsAndRounding)
{
    const QList<std::pair<qint64, QString>> cases = {
        {0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},  {1536, "1.5 KB"},
        {10239, "10.0 KB"},   {10240, "10 KB"},          {1048575, "1024 KB"}, {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"}};
    for (const auto &[bytes, text] : cases) EXPECT_EQ(formatAttachmentSize(bytes), text) << bytes;
}

struct KindCase {
    const char *name;
    const char *type;
    const char *button;
    const char *icon;
    // Red, green and blue only, as 0xRRGGBB; the test checks the alpha on its own.
    QRgb colour;
};

// Several rows share application/octet-stream, so only the file name can tell them apart:
// semtipo.pdf still gets the PDF icon, while blob.bin falls back to the plain file icon. Label,
// icon and colour vary on their own: script.js has the colour of setup.exe but keeps the code icon
// and the preview label.
TEST(AttachmentKinds, ButtonIconAndColour)
{
    const QList<KindCase> cases = {
        {"run.sh", "application/x-sh", "Abrir", "insert_drive_file", 0xB3261E},
        {"setup.exe", "application/octet-stream", "Abrir", "insert_drive_file", 0xB3261E},
        {"script.js", "text/javascript", "Visualizar", "code", 0xB3261E},
        {"foto.png", "image/png", "Visualizar", "image", 0x52606D},
        {"scan.tiff", "image/tiff", "Abrir", "image", 0x52606D},
        {"clip.mp4", "video/mp4", "Abrir", "movie", 0x52606D},
        {"voz.ogg", "audio/ogg", "Abrir", "audio_file", 0x52606D},
        {"contrato.pdf", "application/pdf", "Abrir", "picture_as_pdf", 0xB3261E},
        {"semtipo.pdf", "application/octet-stream", "Abrir", "picture_as_pdf", 0xB3261E},
        {"carta.docx", "application/octet-stream", "Abrir", "description", 0x2557A7},
        {"dados.csv", "text/csv", "Visualizar", "table_chart", 0x087968},
        {"slides.pptx", "application/octet-stream", "Abrir", "slideshow", 0xC7541A},
        {"fotos.zip", "application/zip", "Abrir", "folder_zip", 0x52606D},
        {"notas.txt", "text/plain", "Visualizar", "code", 0x52606D},
        {"dados.json", "application/json", "Visualizar", "code", 0x52606D},
        {"blob.bin", "application/octet-stream", "Abrir", "insert_drive_file", 0x52606D},
    };
    AttachmentListModel model(nullptr);
    QList<MailAttachment> list;
    for (int i = 0; i < cases.size(); ++i) {
        MailAttachment a = attachment(cases[i].name, cases[i].type);
        // Taking the row as index keeps the keys of the cards distinct.
        a.index = i;
        list.append(a);
    }
    model.setAttachments(list);
    ASSERT_EQ(model.rowCount(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const KindCase &c = cases[i];
        const QModelIndex at = model.index(i);
        EXPECT_EQ(attachmentIcon(list[i]), QString::fromLatin1(c.icon)) << c.name;
        EXPECT_EQ(model.data(at, AttachmentListModel::IconRole).toString(), QString::fromLatin1(c.icon)) << c.name;
        const QColor colour = model.data(at, AttachmentListModel::IconColorRole).value<QColor>();
        // QColor::rgb() fills the top byte with 0xFF, so without the mask 0xFFB3261E would be
        // compared with 0xB3261E and never match.
        EXPECT_EQ(colour.rgb() & 0xFFFFFF, c.colour) << c.name;
        EXPECT_EQ(colour.alpha(), 255) << c.name;
        EXPECT_EQ(model.data(at, AttachmentListModel::OpenLabelRole).toString(), QString::fromUtf8(c.button)) << c.name;
        // The expected value comes from the record itself, so this checks that the model passes
        // the answer on, not which kinds count as unsafe.
        EXPECT_EQ(model.data(at, AttachmentListModel::UnsafeRole).toBool(), list[i].isPotentiallyUnsafe()) << c.name;
    }
}

// One byte over the limit is enough: a small text/plain file gets the preview label and the code
// icon, as notas.txt does above, and here both change together.
TEST(AttachmentKinds, TextAboveThePreviewLimitOpensInsteadOfPreviewing)
{
    const MailAttachment big = attachment("log.txt", "text/plain", MailAttachment::maxTextPreviewBytes + 1);
    AttachmentListModel model(nullptr);
    model.setAttachments({big});
    EXPECT_EQ(model.data(model.index(0), AttachmentListModel::OpenLabelRole).toString(), QStringLiteral("Abrir"));
    EXPECT_EQ(attachmentIcon(big), QStringLiteral("insert_drive_file"));
}

// Only an inline disposition adds a third part; "attachment" adds nothing. The 2048 bytes of the
// first case are exactly 2.0 KB.
TEST(AttachmentInfoLine, JoinsTypeSizeAndInline)
{
    EXPECT_EQ(attachmentInfoLine(attachment("logo.png", "image/png", 2048, "inline")),
              QStringLiteral("PNG • 2.0 KB • incorporado"));
    EXPECT_EQ(attachmentInfoLine(attachment("a.pdf", "application/pdf", 500, "attachment")),
              QStringLiteral("PDF • 500 B"));
    EXPECT_EQ(attachmentCountText(1), QStringLiteral("1 anexo"));
    EXPECT_EQ(attachmentCountText(2), QStringLiteral("2 anexos"));
}

// Open and save actions that wait until the test lets them finish.
struct GatedActions {
    // One promise for each action that really started, in call order. The size therefore shows
    // whether the model let a press through, and an index picks the action to end.
    QList<std::shared_ptr<QPromise<bool>>> opens;
    QList<std::shared_ptr<QPromise<bool>>> saves;

    // The returned action holds the list by reference, so the GatedActions must outlive the model
    // that keeps the action. The tests declare it before the model, which makes it the later one
    // to be destroyed.
    static AttachmentListModel::Action gated(QList<std::shared_ptr<QPromise<bool>>> &calls)
    {
        return [&calls](MailAttachment) -> QCoro::Task<> {
            auto gate = std::make_shared<QPromise<bool>>();
            gate->start();
            QFuture<bool> done = gate->future();
            // A QCoro task runs at once up to its first wait, so the gate is in the list by the
            // time open() or save() returns, and the tests can count calls without running the
            // event loop.
            calls.append(gate);
            const bool ok = co_await done;
            // An answer of false turns into an exception, which is how the model gets to see a
            // failed action.
            if (!ok) throw std::runtime_error("falhou");
        };
    }
    // The waiting coroutine resumes through the event loop, so the short wait is needed: a check
    // made straight after finish() could still find the card marked busy.
    static void finish(const std::shared_ptr<QPromise<bool>> &gate, bool ok)
    {
        gate->addResult(ok);
        gate->finish();
        QTest::qWait(20);
    }
};

// Opening and saving have separate marks: a second open is dropped while the first runs, yet a
// save starts beside it, and ending one leaves the other's mark alone. Once its mark is cleared,
// the same card can be opened again.
TEST(AttachmentCardActions, ASecondPressIsIgnoredAndOpenAndSaveRunTogether)
{
    GatedActions actions;
    AttachmentListModel model(nullptr);
    model.setActions(GatedActions::gated(actions.opens), GatedActions::gated(actions.saves));
    model.setAttachments({attachment("a.pdf", "application/pdf")});

    model.open(0);
    model.open(0);
    model.save(0);
    model.save(0);
    EXPECT_EQ(actions.opens.size(), 1);
    EXPECT_EQ(actions.saves.size(), 1);
    EXPECT_TRUE(model.isOpening(0));
    EXPECT_TRUE(model.isDownloading(0));

    GatedActions::finish(actions.saves[0], true);
    EXPECT_FALSE(model.isDownloading(0));
    EXPECT_TRUE(model.isOpening(0));
    GatedActions::finish(actions.opens[0], false);  // a failure clears the mark too
    EXPECT_FALSE(model.isOpening(0));

    model.open(0);
    EXPECT_EQ(actions.opens.size(), 2);
    // Nothing is checked after this; it lets the last coroutine run to its end while the model
    // still exists.
    GatedActions::finish(actions.opens[1], true);
}

// The mark belongs to the card's key and not to its row. The PDF opened in row 0 moves to row 1
// when another card is put before it, and its mark moves along.
TEST(AttachmentCardActions, ACardKeepsItsMarkAcrossAReloadWithTheSameKey)
{
    GatedActions actions;
    AttachmentListModel model(nullptr);
    model.setActions(GatedActions::gated(actions.opens), GatedActions::gated(actions.saves));
    const MailAttachment a = attachment("a.pdf", "application/pdf");
    MailAttachment other = attachment("b.pdf", "application/pdf");
    other.index = 1;
    model.setAttachments({a});
    model.open(0);
    model.setAttachments({other, a});
    EXPECT_FALSE(model.isOpening(0));
    EXPECT_TRUE(model.isOpening(1));

    // A card that left the list while busy leaves no mark on its successor.
    model.setAttachments({other});
    model.setAttachments({other, a});
    EXPECT_FALSE(model.isOpening(1));
    // The action begun before the card left ends only now, and its late end must not change the
    // card that came back under the same key.
    GatedActions::finish(actions.opens[0], true);
    EXPECT_FALSE(model.isOpening(1));
    // The key joins index, file name and byte count: 0, a.pdf and the helper's default of 10
    // bytes.
    EXPECT_EQ(model.data(model.index(1), AttachmentListModel::CardKeyRole).toString(), QStringLiteral("0-a.pdf-10"));
}

TEST(AttachmentCardActions, OnlyPreviewableImagesGetAThumbnailAndTheirBytesAreReleased)
{
    // Held outside the inner block so that it outlives the model; the last check can then see that
    // destroying the model released its entry.
    auto store = std::make_shared<AttachmentImageStore>();
    {
        AttachmentListModel model(store);
        MailAttachment png = attachment("a.png", "image/png");
        png.bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(10, 'x');  // starts like a PNG
        MailAttachment tiff = attachment("b.tiff", "image/tiff");
        tiff.index = 1;
        model.setAttachments({png, tiff});
        EXPECT_TRUE(model.data(model.index(0), AttachmentListModel::ThumbnailRole).toString().startsWith(
            QStringLiteral("image://attachment/thumb/")));
        EXPECT_TRUE(model.data(model.index(1), AttachmentListModel::ThumbnailRole).toString().isEmpty());
        EXPECT_EQ(store->size(), 1);
        // The PNG's entry leaves the store with its card, and the TIFF never had one, so the store
        // drops from one entry to none.
        model.setAttachments({tiff});
        EXPECT_EQ(store->size(), 0);
        model.setAttachments({png});
        EXPECT_EQ(store->size(), 1);
    }
    EXPECT_EQ(store->size(), 0);
}

} // namespace
