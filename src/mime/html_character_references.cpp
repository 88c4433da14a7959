/*
 * Resolves a reference name through one hash table, filled on the first call from a literal list
 * and from letter-plus-accent combinations, and only read after that.
 */
#include "mime/html_character_references.h"

#include <QHash>
#include <QString>

char32_t commonNamedCharacter(QStringView name)
{
    static const QHash<QString, char32_t> names = [] {
        QHash<QString, char32_t> map{
            {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},
            {QStringLiteral("gt"), U'>'},       {QStringLiteral("quot"), U'"'},
            {QStringLiteral("apos"), U'\''},    {QStringLiteral("nbsp"), U'\u00A0'},
            {QStringLiteral("ndash"), U'\u2013'}, {QStringLiteral("mdash"), U'\u2014'},
            {QStringLiteral("hellip"), U'\u2026'}, {QStringLiteral("lsquo"), U'\u2018'},
            {QStringLiteral("rsquo"), U'\u2019'}, {QStringLiteral("ldquo"), U'\u201C'},
            {QStringLiteral("rdquo"), U'\u201D'}, {QStringLiteral("bull"), U'\u2022'},
            {QStringLiteral("copy"), U'\u00A9'},  {QStringLiteral("reg"), U'\u00AE'},
            {QStringLiteral("trade"), U'\u2122'}, {QStringLiteral("euro"), U'\u20AC'},
            {QStringLiteral("ordf"), U'\u00AA'},  {QStringLiteral("ordm"), U'\u00BA'},
        };
        // Accented Latin letters: &aacute; &Atilde; &ccedil; ...
        const struct {
            const char *suffix;
            const char *base;
            const char16_t *letters;
        } accents[] = {
            {"acute", "aeiouAEIOU", u"áéíóúÁÉÍÓÚ"}, {"grave", "aeiouAEIOU", u"àèìòùÀÈÌÒÙ"},
            {"circ", "aeiouAEIOU", u"âêîôûÂÊÎÔÛ"},  {"tilde", "aonAON", u"ãõñÃÕÑ"},
            {"uml", "aeiouAEIOU", u"äëïöüÄËÏÖÜ"},   {"cedil", "cC", u"çÇ"},
        };
        // `base` and `letters` run in parallel: for "acute", i = 0 maps "aacute" to á and i = 5
        // maps "Aacute" to Á. The loop stops at the end of `base`, so `letters` needs at least as
        // many characters, each a single UTF-16 unit.
        for (const auto &accent : accents) {
            for (int i = 0; accent.base[i]; ++i)
                map.insert(QLatin1Char(accent.base[i]) + QLatin1String(accent.suffix), accent.letters[i]);
        }
        return map;
    }();
    // The lookup is case-sensitive, as it must be to keep "Ccedil" and "ccedil" apart; so "AMP"
    // yields 0, like an unknown name.
    return names.value(name.toString(), 0);
}
