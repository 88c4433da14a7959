// Restarts itself as the application does, then prints what it runs with:
//   pid=<pid> start-env=<GLIBC_TUNABLES from the environment this image started with>
//   now-env=<GLIBC_TUNABLES as the process sees it now> marker=<set|unset>
#include "text/huge_page_heap.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

// GLIBC_TUNABLES as this image started with it. The C library cuts the
// stored text at each ":" while reading it, so every piece is collected.
std::string startingTunables()
{
    std::ifstream environ("/proc/self/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    std::string found;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0 || entry.rfind("glibc.", 0) == 0)
            found += (found.empty() ? "" : ":") + entry.substr(entry.rfind("GLIBC_TUNABLES=", 0) == 0 ? 15 : 0);
        start = end + 1;
    }
    return found.empty() ? "(none)" : found;
}

} // namespace

int main(int, char **argv)
{
    std::printf("first-pid=%s\n", std::getenv("PROBE_FIRST_PID") ? std::getenv("PROBE_FIRST_PID") : "(none)");
    if (!std::getenv("PROBE_FIRST_PID"))
        setenv("PROBE_FIRST_PID", std::to_string(getpid()).c_str(), 1);
    std::fflush(stdout);  // exec drops what is still buffered
    restartWithHugePageHeap(argv);
    const char *now = std::getenv("GLIBC_TUNABLES");
    std::printf("pid=%d start-env=%s now-env=%s marker=%s\n", int(getpid()), startingTunables().c_str(),
                now ? now : "(none)", std::getenv("TAVRIMAIL_HEAP_RESTARTED") ? "set" : "unset");
    return 0;
}
