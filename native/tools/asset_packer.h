#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvor {

// One front-end file to pack: its name (the last part of its path) and its bytes.
struct SourceFile {
    std::string name;
    std::vector<std::byte> bytes;
};

// One packed file: its table path ("/" and its name), its plain size and its bytes as one raw Brotli stream.
struct PackedEntry {
    std::string path;
    std::size_t plain_size { 0 };
    std::vector<std::byte> stored;
};

// What the asset table is generated from. Entries are sorted by path in byte order; so are the script
// hashes (their texts); `pages` lists the HTML paths that have a hash list of their own, each empty.
struct PackedAssets {
    std::vector<PackedEntry> entries;
    std::vector<std::string> script_hashes;
    std::vector<std::string> pages;
};

// Reads one file to pack, named after the last part of its path.
[[nodiscard]] Result<SourceFile> read_source_file(const std::filesystem::path& path);

// Compresses every file and computes the script hashes: "'sha256-", the base64 of the SHA-256 of a
// ".js" file's bytes, and "'". Two files of the same name are refused: one would hide the other.
[[nodiscard]] Result<PackedAssets> pack_assets(const std::vector<SourceFile>& files);

// The C++ source that defines embedded_assets() (config/asset_table.h) over the packed files.
std::string asset_table_source(const PackedAssets& assets);

}
