#include "storage/unreadable_deck.h"

#include "platform/path_text.h"
#include "storage/data_files.h"
#include "storage/deck_files.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace kelvor {

namespace {

constexpr std::string_view copy_prefix = "deck.unreadable-";
constexpr std::string_view copy_extension = ".json";

// "20261214T081530Z": sorts as the times do, and holds no character that a file name may not hold on
// any system.
std::string utc_stamp(std::chrono::system_clock::time_point now)
{
    auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    auto day = std::chrono::floor<std::chrono::days>(seconds);
    std::chrono::year_month_day date { day };
    std::chrono::hh_mm_ss time { seconds - day };
    char text[32];
    (void)std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02lldZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return text;
}

// The first name for `stamp` that no file in `folder` has yet.
std::filesystem::path free_copy_path(const std::filesystem::path& folder, const std::string& stamp)
{
    for (int number = 1;; ++number) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely on `"-" + std::to_string(number)`.
        std::string name(copy_prefix);
        name += stamp;
        if (number > 1) {
            name += '-';
            name += std::to_string(number);
        }
        name += copy_extension;
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder / name, error)))
            return folder / name;
    }
}

// The name without its extension, which sorts the copies by age: "…Z" before "…Z-2".
std::string copy_stem(const std::filesystem::path& path)
{
    auto name = platform::utf8_from_path(path.filename());
    return name.substr(0, name.size() - copy_extension.size());
}

bool is_kept_copy(const std::filesystem::directory_entry& entry)
{
    auto name = platform::utf8_from_path(entry.path().filename());
    std::error_code error;
    return name.size() > copy_prefix.size() + copy_extension.size() && name.starts_with(copy_prefix)
        && name.ends_with(copy_extension) && entry.is_regular_file(error);
}

// Removes the oldest copies beyond the few that are kept. Failures are not reported: the new copy is
// in place, which is what the caller asked for.
void prune_copies(const std::filesystem::path& folder)
{
    std::error_code error;
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (is_kept_copy(entry))
            copies.push_back(entry.path());
    }
    if (copies.size() <= kept_unreadable_decks)
        return;
    std::ranges::sort(copies, {}, copy_stem);
    for (std::size_t index = 0; index + kept_unreadable_decks < copies.size(); ++index)
        (void)std::filesystem::remove(copies[index], error);
}

}

Result<std::filesystem::path> keep_unreadable_deck(std::chrono::system_clock::time_point now)
{
    // 1. The deck file's bytes as they are, whether they are text or not.
    TRY_ASSIGN(deck_path, app_file_path(deck_file_name));
    TRY_ASSIGN(content, read_data_file(deck_path));
    if (!content)
        return fail(file_error_text(deck_path, "there is no such file"));
    // 2. A name of its own, so that the copy replaces nothing, written whole or not at all.
    auto folder = deck_path.parent_path();
    auto copy_path = free_copy_path(folder, utc_stamp(now));
    TRY(write_file_atomically(copy_path, std::as_bytes(std::span(*content))));
    // 3. A deck that stays unreadable through many starts does not fill the folder.
    prune_copies(folder);
    return copy_path;
}

}
