// Every icon name the screens use is a real ligature of the bundled Material
// Icons font: it shapes to exactly one glyph. A misspelt name shows up as its
// letters, i.e. as several glyphs.

#include "support/qt_gtest_printers.h"

#include "records/mail_records.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

// Gathers icon names from the source files with regular expressions, shapes each with the bundled
// font and fails for a name that does not come out as one glyph, telling where it was seen. Both
// collectors write into one IconUses map, which keeps the first place found for a name. The
// fixture loads the font first, because shape needs the family name it yields. Two further tests
// try the parts on their own: the glyph check on known good and bad names, the collectors on
// sample text.
const QString bundledFont = QStringLiteral(":/fonts/MaterialIcons-Regular.ttf");

// A name is accepted when glyphs is 1, allFromIconFont holds and anyMissing does not.
struct Shaped {
    int glyphs = 0;
    // Stays true when the layout yields no glyphs at all, so it counts only together with glyphs
    // == 1.
    bool allFromIconFont = true;
    bool anyMissing = false;
};

// Lays the name out as one line and adds up the glyphs of its runs. "mail" becomes one glyph
// through its ligature, while "mial" has none and stays several.
Shaped shape(const QString &family, const QString &name)
{
    QFont font(family);
    font.setPixelSize(24);
    QTextLayout layout(name, font);
    layout.beginLayout();
    // Glyph runs are taken from the layout's lines, so without a line there would be none to
    // count.
    layout.createLine();
    layout.endLayout();
    Shaped shaped;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        shaped.glyphs += int(run.glyphIndexes().size());
        // A letter the font lacks can be drawn by a fallback font, which shows as a run of another
        // family; index 0 is the glyph for a missing character.
        shaped.allFromIconFont = shaped.allFromIconFont && run.rawFont().familyName() == family;
        shaped.anyMissing = shaped.anyMissing || run.glyphIndexes().contains(0);
    }
    return shaped;
}

// name -> where it was seen ("path:line").
using IconUses = std::map<QString, QString>;

// Takes each non-empty quoted string that has no backslash in it: selected ? "check_circle" :
// "radio_button_unchecked" adds two names with the same place.
void addLiterals(IconUses &uses, const QString &text, const QString &where)
{
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)")re"));
    for (const auto &match : literal.globalMatch(text)) {
        if (!match.captured(1).isEmpty())  // `name: request.icon || ""`
            uses.emplace(match.captured(1), where);
    }
}

// QML: `name: …` inside a MaterialIcon { … } block, and `icon: …` /
// `iconName: …` bindings anywhere; every string literal on the binding's line
// (up to a `;`) counts, so both arms of a conditional are checked.
void collectFromQml(IconUses &uses, const QString &path, const QString &text)
{
    // The value ends at a line break, semicolon, closing brace or comma, so { icon: "inbox",
    // title: "Entrada" } gives inbox and leaves Entrada out.
    static const QRegularExpression iconBinding(QStringLiteral(R"re(\b(?:icon|iconName)\s*:\s*([^\n;},]*))re"));
    static const QRegularExpression nameBinding(QStringLiteral(R"re(\bname\s*:\s*([^\n;},]*))re"));
    static const QRegularExpression iconBlock(QStringLiteral(R"re(\bMaterialIcon\s*\{)re"));
    auto lineOf = [&](qsizetype offset) { return path + QLatin1Char(':') + QString::number(text.left(offset).count(QLatin1Char('\n')) + 1); };

    for (const auto &match : iconBinding.globalMatch(text))
        addLiterals(uses, match.captured(1), lineOf(match.capturedStart()));
    for (const auto &block : iconBlock.globalMatch(text)) {
        // The block's own level only: nested objects have their own `name`s.
        int depth = 1;
        qsizetype end = block.capturedEnd();
        QString ownText;
        for (; end < text.size() && depth > 0; ++end) {
            const QChar c = text.at(end);
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}'))
                --depth;
            // Nested text is replaced by spaces, not dropped, so a position in ownText plus
            // capturedEnd() is still a position in the file. In the sample, the nested Item's name
            // is blanked this way.
            ownText.append(depth == 1 ? c : QLatin1Char(' '));
        }
        for (const auto &match : nameBinding.globalMatch(ownText))
            addLiterals(uses, match.captured(1), lineOf(block.capturedEnd() + match.capturedStart()));
    }
}

// C++: assignments and designated initialisers of an `icon`/`iconName` field
// (`confirmation.icon = QStringLiteral("delete_outline");`, `.icon = …`), and
// literals returned by functions named `icon`, `…Icon` or `…IconName`
// (`MailAttachment::icon()`, `folderIcon(…)`).
void collectFromCpp(IconUses &uses, const QString &path, const QString &text)
{
    static const QRegularExpression iconAssignment(
        QStringLiteral(R"re(\b(?:icon|iconName)\s*=\s*[^;\n]*)re"));
    // The opening brace is part of the pattern, so calls and plain declarations are passed over
    // and capturedEnd() is the start of the body.
    static const QRegularExpression iconFunction(QStringLiteral(
        R"re(\b(?:\w*Icon|\w*IconName|icon)\s*\([^)]*\)\s*(?:const\s*)?(?:override\s*)?\{)re"));
    static const QRegularExpression returned(QStringLiteral(R"re(\breturn\b[^;]*;)re"));
    // A literal that is the value itself (after `=`, `return`, `?` or `:`),
    // not an argument of a test such as startsWith("video/").
    static const QRegularExpression result(QStringLiteral(
        R"re((?:\breturn|[=?:])\s*(?:QStringLiteral\s*\(\s*|QString\s*\(\s*)?"([^"\\]+)")re"));
    auto lineOf = [&](qsizetype offset) { return path + QLatin1Char(':') + QString::number(text.left(offset).count(QLatin1Char('\n')) + 1); };
    // For return mimeType.startsWith(QLatin1String("video/")) ? QStringLiteral("movie") :
    // QStringLiteral("insert_drive_file"); this adds movie and insert_drive_file, while "video/"
    // follows a bracket and not one of the marks the pattern wants. The place is the line where
    // the statement starts.
    auto addResults = [&](const QString &statement, qsizetype offset) {
        for (const auto &match : result.globalMatch(statement))
            uses.emplace(match.captured(1), lineOf(offset));
    };

    for (const auto &match : iconAssignment.globalMatch(text))
        addResults(match.captured(0), match.capturedStart());
    for (const auto &function : iconFunction.globalMatch(text)) {
        int depth = 1;
        qsizetype end = function.capturedEnd();
        while (end < text.size() && depth > 0) {
            const QChar c = text.at(end++);
            // The loop stops just past the brace that brings depth back to 0, or at the end of the
            // text if none does.
            depth += c == QLatin1Char('{') ? 1 : c == QLatin1Char('}') ? -1 : 0;
        }
        const QString body = text.mid(function.capturedEnd(), end - function.capturedEnd());
        for (const auto &match : returned.globalMatch(body))
            addResults(match.captured(0), function.capturedEnd() + match.capturedStart());
    }
}

IconUses collectIconNames()
{
    IconUses uses;
    const QString sources = QStringLiteral(TAVRI_SOURCE_DIR "/src");
    // The sources are read from disk when the test runs, at the directory compiled in as
    // TAVRI_SOURCE_DIR.
    QDirIterator it(sources, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The extra 1 drops the slash: src/records/a.h is reported as records/a.h.
        const QString relative = path.mid(sources.size() + 1);
        if (path.endsWith(QLatin1String(".qml")))
            collectFromQml(uses, relative, text);
        else
            collectFromCpp(uses, relative, text);
    }
    return uses;
}

class IconGlyphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int id = QFontDatabase::addApplicationFont(bundledFont);
        ASSERT_GE(id, 0) << "the icon font is not in the resources";
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        ASSERT_FALSE(families.isEmpty());
        family = families.first();
        ASSERT_EQ(family, QStringLiteral("Material Icons"));
    }
    // Passed to shape, which uses it both to pick the font and to recognise runs of another one.
    QString family;
};

TEST_F(IconGlyphs, TheCheckTellsRealNamesFromMisspeltOnes)
{
    struct Case {
        const char *name;
        bool real;
    };
    // The false rows matter as much as the true ones: a check that accepted anything would let
    // misspelt names through.
    const Case cases[] = {
        {"mail", true},
        {"delete_outline", true},
        {"dark_mode", true},
        {"light_mode", true},
        {"check_circle", true},
        {"mial", false},                  // misspelt
        {"delete_outlined", false},       // the outlined set's spelling
        {"Mail", false},                  // names are lower case
    };
    for (const Case &c : cases) {
        const Shaped shaped = shape(family, QLatin1String(c.name));
        EXPECT_EQ(shaped.glyphs == 1 && shaped.allFromIconFont && !shaped.anyMissing, c.real)
            << c.name << " shaped to " << shaped.glyphs << " glyphs";
    }
}

TEST_F(IconGlyphs, EveryIconNameUsedByTheScreensIsOneGlyph)
{
    IconUses uses = collectIconNames();
    // The collector finds what the controller hands to the screens.
    ASSERT_TRUE(uses.count(QStringLiteral("delete_outline"))) << "icon names are no longer collected from C++";
    // The folders' icons come from their table, asked directly.
    for (const MailFolder &folder : MailFolder::all())
        uses.emplace(folder.icon, QStringLiteral("MailFolder::all() ") + folder.name);
    for (const auto &[name, where] : uses) {
        const Shaped shaped = shape(family, name);
        EXPECT_TRUE(shaped.glyphs == 1 && shaped.allFromIconFont && !shaped.anyMissing)
            << '"' << name.toStdString() << "\" (" << where.toStdString() << ") shapes to " << shaped.glyphs
            << " glyphs: not a Material Icons name";
    }
}

TEST(IconCollector, FindsNamesInIconsBindingsAndConditionals)
{
    IconUses uses;
    collectFromQml(uses, QStringLiteral("Sample.qml"), QStringLiteral(R"(
        Row {
            MaterialIcon { name: request.icon || "" }
            name: "row_is_not_an_icon"
            MaterialIcon { name: selected ? "check_circle" : "radio_button_unchecked"; size: 20 }
            Option { icon: "dark_mode"; title: "Escuro" }
            ListElement { icon: "inbox", title: "Entrada" }
            MaterialIcon {
                name: "mail"
                Item { name: "nested_not_an_icon" }
            }
        })"));
    collectFromCpp(uses, QStringLiteral("sample.cpp"), QStringLiteral(R"(
        confirmation.icon = QStringLiteral("delete_outline");
        QString attachmentIconName(const QString &type) { if (type.isEmpty()) return QStringLiteral("attach_file"); return QStringLiteral("image"); }
        QString MailAttachment::icon() const
        {
            if (isImage())
                return QStringLiteral("photo");
            return mimeType.startsWith(QLatin1String("video/")) ? QStringLiteral("movie") : QStringLiteral("insert_drive_file");
        }
        QString title() const { return QStringLiteral("Not an icon"); }
    )"));
    // The map hands names out sorted, so the expected list is alphabetical, not in the order of
    // the samples. Comparing whole lists also catches a name that should have been left out, such
    // as row_is_not_an_icon.
    QStringList names;
    for (const auto &[name, where] : uses)
        names.append(name);
    EXPECT_EQ(names, (QStringList{"attach_file", "check_circle", "dark_mode", "delete_outline", "image", "inbox",
                                  "insert_drive_file", "mail", "movie", "photo", "radio_button_unchecked"}));
}

} // namespace
