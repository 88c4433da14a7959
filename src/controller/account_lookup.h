#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The entry of `accounts` whose account key equals that of `address`, written
// as stored in the list; none for a blank or unknown address.
std::optional<QString> findAccount(const QStringList &accounts, const std::optional<QString> &address);
