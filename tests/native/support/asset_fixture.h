#pragma once

#include "asset_packer.h"
#include "config/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvor {

// An asset table over packed files held by the fixture. The table's views point into the fixture, which
// therefore stays where it was made.
class AssetFixture {
public:
    explicit AssetFixture(PackedAssets packed)
        : m_packed(std::move(packed))
    {
        refresh_views();
    }
    AssetFixture(const AssetFixture&) = delete;
    AssetFixture& operator=(const AssetFixture&) = delete;

    // Packs text files given by table path, such as "/index.html" or "/docs/index.html". Paths with a
    // folder cannot come from the packer, but the table must still treat them as exact paths.
    static PackedAssets pack_by_path(const std::vector<std::pair<std::string, std::string>>& files)
    {
        PackedAssets packed;
        packed.pages.emplace_back("/index.html");
        for (const auto& [path, text] : files) {
            auto bytes = std::as_bytes(std::span(text));
            auto name = path.substr(path.rfind('/') + 1);
            auto one = pack_assets({ SourceFile { name, { bytes.begin(), bytes.end() } } });
            EXPECT_TRUE(one.has_value()) << path;
            auto entry = std::move(one->entries.front());
            entry.path = path;
            packed.entries.push_back(std::move(entry));
            packed.script_hashes.insert(
                packed.script_hashes.end(), one->script_hashes.begin(), one->script_hashes.end());
        }
        std::sort(packed.entries.begin(), packed.entries.end(),
            [](const PackedEntry& left, const PackedEntry& right) { return left.path < right.path; });
        std::sort(packed.script_hashes.begin(), packed.script_hashes.end());
        return packed;
    }

    AssetTable table() const { return AssetTable { m_entries, m_hashes, m_pages }; }
    const PackedAssets& packed() const { return m_packed; }

    // Puts other bytes in place of one entry's stream, as a damaged build would.
    void replace_stored(std::string_view path, std::vector<std::byte> stored)
    {
        for (auto& entry : m_packed.entries) {
            if (entry.path == path)
                entry.stored = std::move(stored);
        }
        refresh_views();
    }

    // Gives the start page a hash list of its own.
    void set_page_sources(std::vector<HashSource> sources)
    {
        m_page_sources = std::move(sources);
        refresh_views();
    }

private:
    void refresh_views()
    {
        m_entries.clear();
        for (const auto& entry : m_packed.entries)
            m_entries.push_back(AssetEntry { entry.path, entry.stored });
        m_hashes.clear();
        for (const auto& hash : m_packed.script_hashes)
            m_hashes.push_back(HashSource { HashSourceKind::script, hash });
        m_pages.clear();
        for (const auto& page : m_packed.pages)
            m_pages.push_back(PageHashSources { page, m_page_sources });
    }

    PackedAssets m_packed;
    std::vector<HashSource> m_page_sources;
    std::vector<AssetEntry> m_entries;
    std::vector<HashSource> m_hashes;
    std::vector<PageHashSources> m_pages;
};

inline std::vector<std::byte> bytes_of_text(std::string_view text)
{
    auto bytes = std::as_bytes(std::span(text));
    return { bytes.begin(), bytes.end() };
}

}
