#include "asset_packer.h"

#include "generated_source.h"
#include "util/base64.h"
#include "util/sha256.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace kelvor {

namespace {

// The densest setting, since packing happens once per build and every run reads the result. The window
// stays at the format's standard 4 MiB (the files are far smaller), and the large-window extension is
// off, as it is not part of RFC 7932 and a plain decoder would refuse it.
constexpr int brotli_quality = BROTLI_MAX_QUALITY;
constexpr int brotli_window_bits = BROTLI_DEFAULT_WINDOW;

// The page whose own hash list the table always holds: the window's start page.
constexpr std::string_view start_page = "/index.html";

[[nodiscard]] Result<std::vector<std::byte>> compress(const SourceFile& file)
{
    std::size_t capacity = BrotliEncoderMaxCompressedSize(file.bytes.size());
    if (capacity == 0)
        return fail(file.name + " is too large to compress");
    std::vector<std::byte> stored(capacity);
    std::size_t stored_size = capacity;
    auto ok = BrotliEncoderCompress(brotli_quality, brotli_window_bits, BROTLI_MODE_GENERIC, file.bytes.size(),
        reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &stored_size,
        reinterpret_cast<std::uint8_t*>(stored.data()));
    if (!ok)
        return fail("compressing " + file.name + " failed");
    stored.resize(stored_size);
    return stored;
}

std::string script_hash(const SourceFile& file)
{
    auto digest = sha256(file.bytes);
    return "'sha256-" + base64_encode(digest) + "'";
}

bool is_script(std::string_view name)
{
    return name.ends_with(".js");
}

// A C++ string literal that holds exactly `text`. Octal escapes take at most three digits, so a digit
// that follows one cannot join it, as it could join a hex escape.
std::string literal(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        auto value = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?') {
            result += '\\';
            result += c;
        } else if (value < 0x20 || value >= 0x7f) {
            char escape[5] = { '\\', static_cast<char>('0' + (value >> 6)), static_cast<char>('0' + ((value >> 3) & 7)),
                static_cast<char>('0' + (value & 7)), 0 };
            result += escape;
        } else {
            result += c;
        }
    }
    return result + "\"";
}

}

Result<SourceFile> read_source_file(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return fail("cannot open " + path.string());
    std::vector<char> content { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
    if (stream.bad())
        return fail("cannot read " + path.string());
    SourceFile file { path.filename().string(), {} };
    file.bytes.resize(content.size());
    std::transform(content.begin(), content.end(), file.bytes.begin(), [](char c) { return std::byte(c); });
    return file;
}

Result<PackedAssets> pack_assets(const std::vector<SourceFile>& files)
{
    PackedAssets assets;
    for (const auto& file : files) {
        // 1. Each file becomes one Brotli stream under "/" and its name.
        if (file.name.empty() || file.name.find('/') != std::string::npos)
            return fail("\"" + file.name + "\" is not a file name");
        TRY_ASSIGN(stored, compress(file));
        assets.entries.push_back({ "/" + file.name, file.bytes.size(), std::move(stored) });
        // 2. Each script's hash lets the policy name exactly the scripts that the build packed.
        if (is_script(file.name))
            assets.script_hashes.push_back(script_hash(file));
    }
    // 3. Sorted paths make the index: the table finds a path by binary search.
    auto by_path = [](const PackedEntry& left, const PackedEntry& right) { return left.path < right.path; };
    std::sort(assets.entries.begin(), assets.entries.end(), by_path);
    auto same_path = [](const PackedEntry& left, const PackedEntry& right) { return left.path == right.path; };
    if (auto twin = std::adjacent_find(assets.entries.begin(), assets.entries.end(), same_path);
        twin != assets.entries.end())
        return fail("two files are named " + twin->path.substr(1));
    std::sort(assets.script_hashes.begin(), assets.script_hashes.end());
    // 4. The start page holds a hash list of its own, empty.
    assets.pages.emplace_back(start_page);
    return assets;
}

std::string asset_table_source(const PackedAssets& assets)
{
    std::string source = "// Generated at build time by pack_assets from the editor's files; do not edit.\n"
                         "#include \"config/asset_table.h\"\n\n#include <array>\n\nnamespace kelvor {\n\n"
                         "AssetTable embedded_assets()\n{\n";
    // Function-local statics: made once, on first use, from any thread, with no order-of-start-up question.
    for (std::size_t index = 0; index < assets.entries.size(); ++index) {
        const auto& entry = assets.entries[index];
        source += "    // " + literal(entry.path) + ": " + std::to_string(entry.plain_size) + " bytes, stored as "
            + std::to_string(entry.stored.size()) + "\n";
        append_byte_array(source, "stored_" + std::to_string(index), entry.stored);
    }
    source += "    static const std::array<AssetEntry, " + std::to_string(assets.entries.size()) + "> entries {{\n";
    for (std::size_t index = 0; index < assets.entries.size(); ++index) {
        auto name = "stored_" + std::to_string(index);
        source += "        { " + literal(assets.entries[index].path) + ", { reinterpret_cast<const std::byte*>(" + name
            + "), sizeof " + name + " } },\n";
    }
    source += "    }};\n";
    source += "    static const std::array<HashSource, " + std::to_string(assets.script_hashes.size())
        + "> script_hashes {{\n";
    for (const auto& hash : assets.script_hashes)
        source += "        { HashSourceKind::script, " + literal(hash) + " },\n";
    source += "    }};\n";
    source += "    static const std::array<PageHashSources, " + std::to_string(assets.pages.size()) + "> pages {{\n";
    for (const auto& page : assets.pages)
        source += "        { " + literal(page) + ", {} },\n";
    source += "    }};\n    return AssetTable { entries, script_hashes, pages };\n}\n\n}\n";
    return source;
}

}
