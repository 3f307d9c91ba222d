#include "storage/data_files.h"

#include "app_identity.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "platform/random.h"
#include "util/hex.h"
#include "util/utf8.h"

#include <optional>
#include <string>

namespace kelvor {

namespace {

constexpr std::string_view key_file_name = "key.txt";
constexpr std::size_t key_length = 32;

std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text));
}

// The key written in `text`, or nothing when the text is no key: after trimming it must be exactly
// 64 ASCII hex digits, in either letter case.
std::optional<std::vector<std::byte>> parse_key(std::string_view text)
{
    if (!is_valid_utf8(text))
        return std::nullopt;
    auto digits = trim_white_space(text);
    if (digits.size() != 2 * key_length)
        return std::nullopt;
    std::vector<std::byte> key;
    key.reserve(key_length);
    for (std::size_t index = 0; index < key_length; ++index) {
        auto byte = decode_hex_pair(digits, index);
        if (!byte)
            return std::nullopt;
        key.push_back(*byte);
    }
    return key;
}

// The key in "key.txt", or nothing when there is no data folder, no readable file or no valid key in it.
// Whoever reads the key can sign presses and run this user's actions, so the data folder and the file
// are first made this user's alone, and a file that this user does not own outright (a link, anything
// but a regular file, another user's file) is not trusted.
std::optional<std::vector<std::byte>> read_stored_key()
{
    auto path = app_file_path(key_file_name);
    if (!path)
        return std::nullopt;
    platform::make_own_folder_private(path->parent_path());
    auto content = platform::read_own_file(*path);
    if (!content || !*content)
        return std::nullopt;
    return parse_key(**content);
}

// `result`, whose error, when it failed, names `path` first.
template <typename Value> Result<Value> naming(const std::filesystem::path& path, Result<Value> result)
{
    if (!result)
        return fail(file_error_text(path, result.error()));
    return result;
}

// Only a regular file is removed: something else at the temporary path (a folder, a FIFO) was not
// made by this program. A failure to remove it is not reported; the write's own failure is the news.
void remove_temporary(const std::filesystem::path& temporary)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, error)))
        (void)std::filesystem::remove(temporary, error);
}

}

Result<std::filesystem::path> app_file_path(std::string_view name)
{
    TRY_ASSIGN(folder, platform::app_data_folder(app_identity::identifier));
    return folder / platform::path_from_utf8(name);
}

std::filesystem::path temporary_path_for(const std::filesystem::path& path)
{
    // The path's own extension rules: a name whose only "." is its first character (".profile") has no
    // extension, so "part" is added after it. The name never passes through text, which could not hold
    // every name that Windows allows.
    auto temporary = path;
    temporary.replace_extension("part");
    return temporary;
}

std::string file_error_text(const std::filesystem::path& path, std::string_view error)
{
    return platform::utf8_from_path(path) + ": " + std::string(error);
}

Result<std::optional<std::string>> read_data_file(const std::filesystem::path& path)
{
    return naming(path, platform::read_file_if_exists(path));
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const std::byte> bytes)
{
    // 1. Create the folder chain; an existing folder is fine.
    if (path.has_parent_path())
        TRY(naming(path.parent_path(), platform::create_folder_chain(path.parent_path())));
    // 2. Write the whole content to the temporary file beside the target and flush it to the disk. A
    //    temporary file that failed is removed: on a full disk it would hold the space that is short.
    auto temporary = temporary_path_for(path);
    if (auto written = platform::write_private_file(temporary, bytes); !written) {
        remove_temporary(temporary);
        return fail(file_error_text(temporary, written.error()));
    }
    // 3. Put it in place with one rename, so that a reader sees the old file or the new one, never a mix.
    if (auto replaced = platform::replace_file(temporary, path); !replaced) {
        remove_temporary(temporary);
        return fail(file_error_text(path, replaced.error()));
    }
    return {};
}

Result<std::vector<std::byte>> new_pairing_key()
{
    // 1. Take the key from the system's cryptographic generator.
    std::vector<std::byte> key(key_length);
    if (!platform::fill_random(key))
        return fail("unexpected situation");
    // 2. Store it as hex text without a line end.
    TRY_ASSIGN(path, app_file_path(key_file_name));
    TRY(write_file_atomically(path, bytes_of(hex_encode(key))));
    return key;
}

Result<std::vector<std::byte>> load_pairing_key()
{
    // An accepted file is used as it stands, in whichever letter case it was written.
    if (auto key = read_stored_key())
        return *key;
    // Anything else in "key.txt", or none at all, is replaced without a word: the phone pairs again.
    return new_pairing_key();
}

}
