// The measuring side of bench/editor_big_deck, one small tool per argument:
//   renamed <folder> <name>  prints the wall clock in ms, one line each, whenever <name> is renamed into
//                            <folder>, until it is ended;
//   anchor <file>            writes <file>'s bytes to a new file beside it, flushes it to the disk and renames
//                            it into place, 7 times; prints the median time in ms;
//   painted <x> <y> <w> <h>  looks at that rectangle of the X screen every 20 ms until its standard input
//                            ends; prints the wall clock in ms when the rectangle first showed its last look;
//   cpu <pid>                prints the CPU time in ms of that process and of all its descendants.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long long wall_clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int watch_renames(const std::string& folder, const std::string& name)
{
    int watcher = inotify_init1(0);
    if (watcher < 0 || inotify_add_watch(watcher, folder.c_str(), IN_MOVED_TO) < 0) {
        std::perror("inotify");
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        auto length = read(watcher, buffer, sizeof buffer);
        if (length <= 0)
            return 1;
        auto now = wall_clock_ms();
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len > 0 && name == event->name) {
                std::printf("%lld\n", now);
                std::fflush(stdout);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
}

int time_anchor(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto folder = path.substr(0, path.find_last_of('/') + 1);
    auto temporary = folder + "anchor.tmp";
    auto target = folder + "anchor.json";
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        auto start = std::chrono::steady_clock::now();
        int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        size_t written = 0;
        while (file >= 0 && written < bytes.size()) {
            auto count = write(file, bytes.data() + written, bytes.size() - written);
            if (count <= 0)
                return 1;
            written += static_cast<size_t>(count);
        }
        if (file < 0 || fsync(file) != 0 || close(file) != 0 || rename(temporary.c_str(), target.c_str()) != 0)
            return 1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    unlink(target.c_str());
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}

int watch_painting(int x, int y, int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    Window root = DefaultRootWindow(display);
    uint64_t last_look = 0;
    long long last_change = wall_clock_ms();
    for (;;) {
        pollfd input { 0, POLLIN, 0 };
        if (poll(&input, 1, 20) > 0) {
            char ignored[64];
            if (read(0, ignored, sizeof ignored) <= 0)
                break;
        }
        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 1;
        uint64_t look = 1469598103934665603ULL;
        size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
        for (size_t index = 0; index < size; ++index)
            look = (look ^ static_cast<unsigned char>(image->data[index])) * 1099511628211ULL;
        XDestroyImage(image);
        if (look != last_look) {
            last_look = look;
            last_change = wall_clock_ms();
        }
    }
    std::printf("%lld\n", last_change);
    return 0;
}

// utime + stime of /proc/<pid>/stat, in clock ticks, and its parent.
bool read_stat(const std::string& pid, long long& ticks, std::string& parent)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> values((std::istream_iterator<std::string>(fields)), std::istream_iterator<std::string>());
    if (values.size() < 13)
        return false;
    parent = values[1];
    ticks = std::stoll(values[11]) + std::stoll(values[12]);
    return true;
}

int tree_cpu(const std::string& root)
{
    std::map<std::string, std::pair<long long, std::string>> processes;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::string pid = entry->d_name;
        long long ticks = 0;
        std::string parent;
        if (std::all_of(pid.begin(), pid.end(), ::isdigit) && read_stat(pid, ticks, parent))
            processes[pid] = { ticks, parent };
    }
    closedir(proc);
    long long total = 0;
    for (auto& [pid, process] : processes) {
        for (std::string at = pid; processes.count(at) != 0; at = processes[at].second) {
            if (at == root) {
                total += process.first;
                break;
            }
        }
    }
    std::printf("%lld\n", total * 1000 / sysconf(_SC_CLK_TCK));
    return 0;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "renamed")
        return watch_renames(args[1], args[2]);
    if (args.size() == 2 && args[0] == "anchor")
        return time_anchor(args[1]);
    if (args.size() == 5 && args[0] == "painted")
        return watch_painting(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]));
    if (args.size() == 2 && args[0] == "cpu")
        return tree_cpu(args[1]);
    std::fprintf(stderr, "usage: see the top of bench/editor_bench_probe.cpp\n");
    return 2;
}
