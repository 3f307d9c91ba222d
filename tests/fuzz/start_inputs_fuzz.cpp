// Feeds arbitrary bytes to the two readers of what a start finds from outside: a later start's message
// to the running instance, and "key.txt" in the data folder (written with the input, then loaded).
//
// A message reads back exactly when it ends with a zero byte, into one part per zero byte that encodes
// to the same bytes; any message made of parts without zero bytes survives its encoding. The stored key
// is taken exactly when the file holds 64 hex digits between white space; any other content is replaced
// by a new key that the file then holds and the next start reads back.
#include "platform/instance_message_bytes.h"
#include "storage/data_files.h"
#include "util/hex.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelvor;

std::filesystem::path data_home;
std::filesystem::path key_path;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void remove_data_home()
{
    std::error_code ignored;
    std::filesystem::remove_all(data_home, ignored);
}

std::vector<std::string> split_at_zero_bytes(std::string_view bytes)
{
    std::vector<std::string> parts;
    while (true) {
        auto end = bytes.find('\0');
        parts.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        bytes.remove_prefix(end + 1);
    }
}

void check_instance_message(std::string_view bytes)
{
    // 1. The bytes as a message.
    auto message = platform::decode_instance_message(bytes);
    const bool whole = !bytes.empty() && bytes.back() == '\0';
    check(message.has_value() == whole);
    if (message) {
        auto zero_bytes = static_cast<std::size_t>(std::ranges::count(bytes, '\0'));
        check(message->arguments.size() + 1 == zero_bytes);
        check(platform::encode_instance_message(*message) == bytes);
    }
    // 2. A message of the input's parts, through its bytes and back.
    auto parts = split_at_zero_bytes(bytes);
    platform::InstanceMessage made { { parts.begin() + 1, parts.end() }, parts.front() };
    auto decoded = platform::decode_instance_message(platform::encode_instance_message(made));
    check(decoded && *decoded == made);
}

// The key that the content holds, read independently of the program: UTF-8 text whose characters, after
// the white space at both ends, are 64 ASCII hex digits.
std::optional<std::string> stored_key_hex(std::string_view content)
{
    auto characters = decode_utf8(content);
    if (!characters)
        return std::nullopt;
    std::u32string_view rest { *characters };
    while (!rest.empty() && is_white_space(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && is_white_space(rest.back()))
        rest.remove_suffix(1);
    if (rest.size() != 64)
        return std::nullopt;
    std::string hex;
    for (char32_t character : rest) {
        bool digit = (character >= U'0' && character <= U'9') || (character >= U'a' && character <= U'f')
            || (character >= U'A' && character <= U'F');
        if (!digit)
            return std::nullopt;
        auto ascii = static_cast<char>(character);
        hex += static_cast<char>(ascii >= 'A' && ascii <= 'F' ? ascii - 'A' + 'a' : ascii);
    }
    return hex;
}

std::string file_content(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void check_key_file(std::string_view content)
{
    {
        std::ofstream file(key_path, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        check(file.good());
    }
    auto key = load_pairing_key();
    check(key && key->size() == 32);
    const auto loaded = hex_encode(*key);
    if (auto stored = stored_key_hex(content))
        check(loaded == *stored);
    else
        check(file_content(key_path) == loaded);
    auto again = load_pairing_key();
    check(again && *again == *key);
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The data folder lives in a folder of this run's own, which is removed when the run ends. A new key is
    // flushed to the disk as it is stored, which on a disk takes longer than everything else an input does,
    // so the folder is made in memory where the system offers a file system there.
    std::error_code no_memory_folder;
    const auto parent = std::filesystem::is_directory("/dev/shm", no_memory_folder)
        ? std::filesystem::path("/dev/shm")
        : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "start-inputs-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    data_home = pattern;
    check(setenv("XDG_DATA_HOME", data_home.c_str(), 1) == 0);
    auto path = app_file_path("key.txt");
    check(path.has_value());
    key_path = *path;
    std::filesystem::create_directories(key_path.parent_path());
    std::atexit(remove_data_home);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes { reinterpret_cast<const char*>(data), size };
    check_instance_message(bytes);
    check_key_file(bytes);
    return 0;
}
