#pragma once

// Checks on host names that arrive from DNS answers and configuration files.

#include <QString>

#include <optional>

// The domain of an address: the part after the last "@", trimmed, lower
// case, without a trailing dot, in its ASCII (punycode) form; none when the
// address has no usable domain.
std::optional<QString> addressDomain(const QString &email);

// A plain DNS host name: ASCII letters, digits and hyphens in dot-separated
// labels of 1 to 63 characters (no hyphen at either end), at most 253 in all,
// at least two labels. Anything else (NUL, spaces, escapes, "." alone) is
// refused.
bool isPlainHostName(const QString &host);

// `host` is `domain` itself or a name below it (case-insensitive).
bool isWithinDomain(const QString &host, const QString &domain);
