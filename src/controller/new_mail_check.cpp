/*
 * Converts the check interval between its enum value, minutes, label and stored text; label and
 * toPreference are both derived from minutes, whose empty result stands for manual only.
 */
#include "controller/new_mail_check.h"

namespace NewMailChecks {

QList<NewMailCheck> all()
{
    return {NewMailCheck::every5Minutes, NewMailCheck::every15Minutes, NewMailCheck::every30Minutes,
            NewMailCheck::manualOnly};
}

std::optional<int> minutes(NewMailCheck check)
{
    switch (check) {
    case NewMailCheck::every5Minutes: return 5;
    case NewMailCheck::every15Minutes: return 15;
    case NewMailCheck::every30Minutes: return 30;
    case NewMailCheck::manualOnly: break;
    }
    return std::nullopt;
}

QString label(NewMailCheck check)
{
    const std::optional<int> every = minutes(check);
    return every ? QStringLiteral("A cada %1 minutos").arg(*every) : QStringLiteral("Só manualmente");
}

QStringList labels()
{
    QStringList texts;
    for (const NewMailCheck check : all()) texts.append(label(check));
    return texts;
}

QString toPreference(NewMailCheck check)
{
    const std::optional<int> every = minutes(check);
    return every ? QString::number(*every) : QStringLiteral("manual");
}

NewMailCheck fromPreference(const std::optional<QString> &text)
{
    if (!text) return defaultCheck;
    // Compares with what toPreference writes, so the two directions stay in step: " 15 " gives
    // every15Minutes, while "10" or "Manual" matches nothing and gives the default.
    for (const NewMailCheck check : all())
        if (toPreference(check) == text->trimmed()) return check;
    return defaultCheck;
}

} // namespace NewMailChecks
