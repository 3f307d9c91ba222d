#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvor {

// Which policy directive a hash source extends: "script-src" or "style-src".
enum class HashSourceKind { script, style };

// One hash source of the content security policy, such as "'sha256-…='" for a script's bytes.
struct HashSource {
    HashSourceKind kind;
    std::string_view text;
};

// One front-end file: its path ("/" and the file's name) and its bytes as one raw Brotli stream.
struct AssetEntry {
    std::string_view path;
    std::span<const std::byte> stored;
};

// The hash sources that one HTML page adds to the policy beyond the table's script hashes.
struct PageHashSources {
    std::string_view page_path;
    std::span<const HashSource> sources;
};

// The editor's files as the build packed them. A view: the data it names lives for the whole run
// (the generated table) or at least as long as the view (tests), and is never changed.
class AssetTable {
public:
    AssetTable() = default;

    // `entries` and `pages` must be sorted by path in byte order, each path once; the packer writes them so.
    AssetTable(std::span<const AssetEntry> entries, std::span<const HashSource> script_hashes,
        std::span<const PageHashSources> pages);

    // The plain bytes of the entry whose path is exactly `path`, in a new buffer; nothing when no
    // entry has that path or its stream does not decode.
    std::optional<std::vector<std::byte>> get(std::string_view path) const;

    // The script hashes, then the page's own hash sources (none when the page has no list of its own).
    std::vector<HashSource> hash_sources_of_page(std::string_view page_path) const;

    std::span<const AssetEntry> entries() const { return m_entries; }
    std::span<const HashSource> script_hashes() const { return m_script_hashes; }

private:
    std::span<const AssetEntry> m_entries;
    std::span<const HashSource> m_script_hashes;
    std::span<const PageHashSources> m_pages;
};

// The table that the build made from the front-end folder (generated at build time).
AssetTable embedded_assets();

}
