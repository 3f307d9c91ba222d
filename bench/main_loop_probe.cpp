// A probe of the main loop for the editor benchmark, loaded into the program with LD_PRELOAD. It adds a
// 5 ms timer to the default main context and appends "<wall clock ms> <held ms> <late ms>" to the file named
// by KELVOR_LOOP_PROBE whenever a tick comes more than 10 ms late. <late ms> is how late the tick came;
// <held ms> is that less the time the thread waited for a processor meanwhile (the kernel's run queue
// wait, /proc/thread-self/schedstat), that is, how long the program's own work or waits held the loop. On
// a busy machine the two differ by the time other programs had the processors.
// The program's own child processes (the web view's) do not inherit it.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

constexpr gint64 tick_ms = 5;
constexpr gint64 reported_ms = 10;

FILE* probe_file = nullptr;
gint64 last_tick_us = 0;
long long last_waited_ns = 0;

// The time in ns that this thread has waited for a processor while it could run.
long long run_queue_wait_ns()
{
    std::ifstream in("/proc/thread-self/schedstat");
    long long on_processor = 0;
    long long waited = 0;
    in >> on_processor >> waited;
    return waited;
}

gint64 wall_clock_ms()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return gint64 { now.tv_sec } * 1000 + now.tv_nsec / 1000000;
}

gboolean on_tick(gpointer)
{
    auto now_us = g_get_monotonic_time();
    auto waited_ns = run_queue_wait_ns();
    // The first tick comes when the loop first runs; the start-up before it is not a held loop.
    if (last_tick_us != 0) {
        auto late_ms = (now_us - last_tick_us) / 1000 - tick_ms;
        if (late_ms > reported_ms) {
            auto held_ms = std::max<gint64>(0, late_ms - (waited_ns - last_waited_ns) / 1000000);
            std::fprintf(probe_file, "%lld %lld %lld\n", static_cast<long long>(wall_clock_ms()),
                static_cast<long long>(held_ms), static_cast<long long>(late_ms));
            std::fflush(probe_file);
        }
    }
    last_tick_us = now_us;
    last_waited_ns = waited_ns;
    return G_SOURCE_CONTINUE;
}

[[gnu::constructor]] void start_probe()
{
    const char* path = std::getenv("KELVOR_LOOP_PROBE");
    unsetenv("LD_PRELOAD");
    if (path == nullptr || (probe_file = std::fopen(path, "a")) == nullptr)
        return;
    g_timeout_add(tick_ms, on_tick, nullptr);
}

}
