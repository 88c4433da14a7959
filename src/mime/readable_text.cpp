#include "mime/readable_text.h"

QString visibleMailTextFromMime(const QString &) { return {}; }
QString plainTextFromHtml(const QString &) { return {}; }
QString cleanVisibleMailText(const QString &text) { return text.simplified(); }
