#pragma once

// Helpers shared by the fuzz targets: a Qt application object for targets
// that need an event loop, input split into fields, and failing a property
// loudly enough for libFuzzer (and the replay driver) to keep the input.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define TAVRI_FUZZ_HEAP_WATCH 1
#endif

namespace fuzz {

// One application object for the whole process, made on first use.
inline QCoreApplication &application()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "tavrimail-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input cut at NUL octets into at most `count` fields (the last one takes
// the rest, NULs included); missing fields are empty.
inline QList<QByteArray> fields(const QByteArray &input, int count)
{
    QList<QByteArray> result;
    qsizetype start = 0;
    while (result.size() < count - 1) {
        const qsizetype nul = input.indexOf('\0', start);
        if (nul < 0)
            break;
        result.append(input.sliced(start, nul - start));
        start = nul + 1;
    }
    result.append(start <= input.size() ? input.sliced(start) : QByteArray());
    while (result.size() < count)
        result.append(QByteArray());
    return result;
}

// A broken property: print what broke and abort, so that the input is kept
// as a crash.
[[noreturn]] inline void fail(const char *property, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", property, qPrintable(detail.left(2000)));
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char *property, const QString &detail = QString())
{
    if (!holds)
        fail(property, detail);
}

// Memory the code under test keeps from one input to the next (caches,
// pools): the live heap after each input minus the live heap before it,
// summed over the run. Printed every N inputs when TAVRI_FUZZ_HEAP_EVERY=N is
// set; the fuzzer's own corpus is not counted, since it does not grow while
// an input runs. Put one at the top of the entry point.
class HeapWatch {
public:
#ifdef TAVRI_FUZZ_HEAP_WATCH
    HeapWatch() : before_(every() > 0 ? __sanitizer_get_current_allocated_bytes() : 0) {}
    ~HeapWatch()
    {
        if (every() == 0)
            return;
        static long long kept = 0;
        static long long inputs = 0;
        kept += static_cast<long long>(__sanitizer_get_current_allocated_bytes()) - static_cast<long long>(before_);
        if (++inputs % every() == 0)
            std::fprintf(stderr, "heap kept after %lld inputs: %lld bytes\n", inputs, kept);
    }

private:
    static long long every()
    {
        static const long long n = [] {
            const char *value = std::getenv("TAVRI_FUZZ_HEAP_EVERY");
            return value ? std::atoll(value) : 0LL;
        }();
        return n;
    }
    std::size_t before_;
#else
    HeapWatch() {}   // user-provided: no unused-variable warning where it does nothing
    ~HeapWatch() {}
#endif
};

} // namespace fuzz
