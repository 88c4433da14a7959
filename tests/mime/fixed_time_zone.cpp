// Local time in these tests is a fixed UTC-3 without daylight saving, set
// before main() so that no QDateTime has looked at the machine's zone yet.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace {
const bool fixedTimeZone = [] {
    qputenv("TZ", QByteArray("<-03>3"));
    tzset();
    return true;
}();
} // namespace
