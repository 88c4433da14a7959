#pragma once

// How often the application looks for new mail by itself, as the user sets
// it under "Verificar novos emails", and its stored form.

#include <QString>
#include <QStringList>

#include <optional>

enum class NewMailCheck { every5Minutes, every15Minutes, every30Minutes, manualOnly };

namespace NewMailChecks {

inline const QString preferenceKey = QStringLiteral("tavri.newMailCheck");
inline constexpr NewMailCheck defaultCheck = NewMailCheck::every5Minutes;

// The choices in the order the settings list them.
QList<NewMailCheck> all();
// "A cada 5 minutos" ... "Só manualmente".
QString label(NewMailCheck check);
QStringList labels();
// Minutes between two checks; none for manual only.
std::optional<int> minutes(NewMailCheck check);
// The stored text ("5", "15", "30", "manual") and back; anything unknown
// reads as the default.
QString toPreference(NewMailCheck check);
NewMailCheck fromPreference(const std::optional<QString> &text);

} // namespace NewMailChecks
