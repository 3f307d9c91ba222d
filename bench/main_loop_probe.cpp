// A probe of the main loop for the editor benchmark, loaded into the program with LD_PRELOAD. It adds a
// 5 ms timer to the default main context and appends "<wall clock ms> <held ms>" to the file named by
// KELVOR_LOOP_PROBE whenever a tick comes more than 10 ms late, that is, whenever something held the loop.
// The program's own child processes (the web view's) do not inherit it.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr gint64 tick_ms = 5;
constexpr gint64 reported_ms = 10;

FILE* probe_file = nullptr;
gint64 last_tick_us = 0;

gint64 wall_clock_ms()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return gint64 { now.tv_sec } * 1000 + now.tv_nsec / 1000000;
}

gboolean on_tick(gpointer)
{
    auto now_us = g_get_monotonic_time();
    // The first tick comes when the loop first runs; the start-up before it is not a held loop.
    if (last_tick_us != 0) {
        auto held_ms = (now_us - last_tick_us) / 1000 - tick_ms;
        if (held_ms > reported_ms) {
            std::fprintf(
                probe_file, "%lld %lld\n", static_cast<long long>(wall_clock_ms()), static_cast<long long>(held_ms));
            std::fflush(probe_file);
        }
    }
    last_tick_us = now_us;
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
