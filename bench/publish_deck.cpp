// Publish benchmark, run by hand (no test runs it). The editor saves its whole deck, pictures included, 250 ms
// after every change, and the save holds the event loop. Here a deck of nearly 20 MiB of picture data URLs
// and its phone view of the same pictures are published through the window bridge's path from the posted
// message text onward (read the message, hand the call to the command handler, publish), against the least
// that any save must do: write the deck's bytes to a file, flush it, rename it over the deck file and flush
// the folder. Both write into the same folder. The saves measured have their backup step done already, as
// every save after the editor's first has.
//
// Each run is a child process of its own that makes two saves: its first, on memory that the process has
// not used before, and the next, as the editor's saves follow one another. Each save also reports how far
// the resident memory peaked above what the process held just before it (the message text, as the bridge
// hands it over, and the view that the server held). Prints, for each of the two, the median times, their
// ratio and the largest peak growth against the bytes published (deck plus view).
// Usage: build/publish_deck [runs, default 7]
#include "app/app.h"
#include "app/commands.h"
#include "app/publish.h"
#include "desktops/test/test_shell.h"
#include "shell/bridge_protocol.h"
#include "storage/data_files.h"
#include "storage/deck_files.h"
#include "util/base64.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kelvor {
namespace {

constexpr int pages = 8;
constexpr int places = 15;

struct Texts {
    std::string deck;
    std::string view;
    nlohmann::json actions;
};

// A deck whose every place holds a button with a picture, sized so that the deck text stays just under
// the publish limit; the view carries the same pictures, as the editor's view does.
Texts make_texts()
{
    constexpr std::size_t room = publish_size_limit - 64 * 1024;
    const std::size_t picture_bytes = room / (pages * places) / 4 * 3 - 512;
    std::mt19937_64 random { 7 };
    nlohmann::json deck_pages = nlohmann::json::array();
    nlohmann::json view_pages = nlohmann::json::array();
    nlohmann::json actions = nlohmann::json::array();
    for (int page = 0; page < pages; ++page) {
        nlohmann::json deck_page = nlohmann::json::array();
        nlohmann::json view_page = nlohmann::json::array();
        for (int place = 0; place < places; ++place) {
            std::vector<std::byte> picture(picture_bytes);
            for (auto& byte : picture)
                byte = static_cast<std::byte>(random());
            auto url = "data:image/png;base64," + base64_encode(picture);
            auto id = std::to_string(1000000000000000 + page * 100 + place);
            auto name = "Lautstärke \"" + std::to_string(place) + "\" 🔊";
            nlohmann::json icon { { "kind", "image" }, { "value", url } };
            nlohmann::json action { { "kind", "pc-text" }, { "value", "typed\ttext ✓" } };
            deck_page.push_back(
                { { "id", id }, { "name", name }, { "color", "#f26a2e" }, { "icon", icon }, { "action", action } });
            view_page.push_back({ { "id", id }, { "name", name }, { "color", "#f26a2e" }, { "icon", icon } });
            actions.push_back({ { "id", id }, { "kind", "pc-text" }, { "value", "typed\ttext ✓" } });
        }
        deck_pages.push_back(std::move(deck_page));
        view_pages.push_back(std::move(view_page));
    }
    nlohmann::json deck { { "grid", "5x3" }, { "pages", std::move(deck_pages) } };
    nlohmann::json view { { "cols", 5 }, { "rows", 3 }, { "pages", std::move(view_pages) } };
    return { deck.dump(), view.dump(), std::move(actions) };
}

// The message as the page's bridge script posts it: JSON.stringify({ id, name, args }).
std::string message_text(const Texts& texts)
{
    nlohmann::json args { { "deck", texts.deck }, { "view", texts.view }, { "actions", texts.actions } };
    return nlohmann::json { { "id", 41 }, { "name", "publish" }, { "args", std::move(args) } }.dump();
}

std::size_t status_kilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::strtoull(line.c_str() + std::string_view(field).size(), nullptr, 10);
    }
    return 0;
}

// Starts the peak over and answers the resident bytes now. Before a process's first save, what the setup
// left behind is given back first, so that it cannot hide the save's own growth.
std::size_t settle_memory(bool first)
{
    if (first)
        malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kilobytes("VmRSS:") * 1024;
}

std::size_t peak_growth(std::size_t before)
{
    auto peak = status_kilobytes("VmHWM:") * 1024;
    return peak > before ? peak - before : 0;
}

// One save measured: its time and how far the resident memory peaked above what was there before it.
struct Measure {
    double seconds { 0 };
    std::size_t peak_growth { 0 };
};

// A process's first save, on memory that the process has not used yet, and its next one.
struct Sample {
    Measure first;
    Measure next;
    int failed { 0 };
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Publishes the message text as the window's bridge takes it: read the message, hand the call to the
// command handler.
bool publish_message(TestShell& shell, const std::string& text)
{
    auto message = parse_bridge_message(text);
    if (!message)
        return false;
    auto answer = shell.call(message->name, std::move(message->args));
    if (answer && answer->kind == CommandAnswer::Kind::Json)
        return true;
    std::fprintf(stderr, "publish failed: %s\n", answer ? answer->text.c_str() : "no answer");
    return false;
}

Sample publish_through_bridge()
{
    TestShell shell({ "publish_deck" });
    shell.set_command_handler(handle_command, command_names());
    auto app = std::make_shared<App>();
    app->server = std::make_shared<ServerShared>(std::vector<std::byte>(32), "session", nullptr);
    app->actions = std::make_shared<ActionsMap>();
    app->backup_done = true;
    (void)shell.manage(app);
    Sample sample;
    for (auto* measure : { &sample.first, &sample.next }) {
        std::string text;
        {
            auto texts = make_texts();
            text = message_text(texts);
        }
        auto before = settle_memory(measure == &sample.first);
        auto start = Clock::now();
        if (!publish_message(shell, text))
            sample.failed = 1;
        *measure = { seconds_since(start), peak_growth(before) };
    }
    return sample;
}

bool write_all(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto written = ::write(file, bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Measure write_and_rename(const std::filesystem::path& folder, std::string_view deck, bool& done)
{
    auto start = Clock::now();
    auto temporary = folder / "reference.part";
    int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = file >= 0 && write_all(file, deck) && ::fsync(file) == 0;
    written = file >= 0 && ::close(file) == 0 && written;
    written = written && std::rename(temporary.c_str(), (folder / "reference.json").c_str()) == 0;
    int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    written = written && directory >= 0 && ::fsync(directory) == 0;
    if (directory >= 0)
        ::close(directory);
    done = done && written;
    return { seconds_since(start), 0 };
}

// The folder of the program's data files, as the storage finds it.
Result<std::filesystem::path> data_folder()
{
    TRY_ASSIGN(deck, app_file_path(deck_file_name));
    return deck.parent_path();
}

Sample write_deck_bytes()
{
    auto folder = *data_folder();
    Sample sample;
    bool done = true;
    for (auto* measure : { &sample.first, &sample.next }) {
        std::string deck = make_texts().deck;
        auto before = settle_memory(measure == &sample.first);
        *measure = write_and_rename(folder, deck, done);
        measure->peak_growth = peak_growth(before);
    }
    sample.failed = done ? 0 : 1;
    return sample;
}

// Runs `measure` in a child process of its own and reads its sample back through a pipe.
template <typename Run> Sample in_child(Run measure)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return { {}, {}, 1 };
    auto child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        auto sample = measure();
        (void)!::write(ends[1], &sample, sizeof sample);
        ::_exit(0);
    }
    ::close(ends[1]);
    Sample sample { {}, {}, 1 };
    if (child < 0 || ::read(ends[0], &sample, sizeof sample) != sizeof sample)
        sample.failed = 1;
    ::close(ends[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return sample;
}

double median_time(const std::vector<Sample>& samples, Measure Sample::*save)
{
    std::vector<double> times;
    for (const auto& sample : samples)
        times.push_back((sample.*save).seconds);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t largest_peak(const std::vector<Sample>& samples, Measure Sample::*save)
{
    std::size_t largest = 0;
    for (const auto& sample : samples)
        largest = std::max(largest, (sample.*save).peak_growth);
    return largest;
}

double mib(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024 * 1024);
}

}
}

int main(int argc, char** argv)
{
    using namespace kelvor;
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    auto scratch = std::filesystem::temp_directory_path() / ("publish_deck." + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    auto folder = data_folder();
    if (!folder) {
        std::fprintf(stderr, "no data folder: %s\n", folder.error().c_str());
        return 1;
    }
    std::filesystem::create_directories(*folder);
    auto texts = make_texts();
    auto published = texts.deck.size() + texts.view.size();
    std::printf("deck %zu bytes, view %zu bytes, message %zu bytes; %d runs each\n", texts.deck.size(),
        texts.view.size(), message_text(texts).size(), runs);
    std::vector<Sample> ours, reference;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(in_child(publish_through_bridge));
        reference.push_back(in_child(write_deck_bytes));
        failed += ours.back().failed + reference.back().failed;
    }
    std::filesystem::remove_all(scratch);
    if (failed != 0) {
        std::printf("%d runs failed\n", failed);
        return 1;
    }
    auto report = [&](const char* which, Measure Sample::*save) {
        auto ours_time = median_time(ours, save);
        auto reference_time = median_time(reference, save);
        auto ours_peak = largest_peak(ours, save);
        std::printf("%s save of a process:\n", which);
        std::printf("  ours (bridge message -> publish):  median %8.1f ms, peak RSS growth %7.1f MiB\n",
            ours_time * 1000, mib(ours_peak));
        std::printf("  reference (write, fsync, rename): median %8.1f ms, peak RSS growth %7.1f MiB\n",
            reference_time * 1000, mib(largest_peak(reference, save)));
        std::printf(
            "  ratio %.2fx the time (goal at most 5x); peak growth %.2fx the %.1f MiB published (goal at most 2x)\n",
            ours_time / reference_time, static_cast<double>(ours_peak) / static_cast<double>(published),
            mib(published));
    };
    report("First", &Sample::first);
    report("Next", &Sample::next);
    return 0;
}
