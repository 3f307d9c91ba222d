/*
 * Looks up the build's packed front-end files by exact path and turns each stored Brotli stream
 * back into plain bytes. The table only views spans held elsewhere, and both lookups are binary
 * searches that rely on the sort order the constructor asserts. A file is decoded afresh into a
 * new buffer on every get. A page's hash sources are the shared script hashes first, then that
 * page's own list.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

namespace kelvor {

namespace {

constexpr std::size_t block_size = 4096;

// Finds the element whose path is exactly `path` in a span sorted by path.
template <typename T, typename PathOf>
const T* find_by_path(std::span<const T> sorted, std::string_view path, PathOf path_of)
{
    auto found = std::lower_bound(sorted.begin(), sorted.end(), path,
        [&](const T& element, std::string_view wanted) { return path_of(element) < wanted; });
    // lower_bound lands on the first path not below `path`, so a neighbour such as "/a.css" found
    // for "/a" must be turned into nullptr here.
    if (found == sorted.end() || path_of(*found) != path)
        return nullptr;
    return &*found;
}

template <typename T, typename PathOf> bool is_strictly_sorted(std::span<const T> elements, PathOf path_of)
{
    return std::adjacent_find(elements.begin(), elements.end(), [&](const T& left, const T& right) {
        // Using >= rejects duplicate paths as well as descending pairs, so each path appears once.
        return path_of(left) >= path_of(right);
    }) == elements.end();
}

using DecoderPointer = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Decodes one whole Brotli stream, working through blocks of 4096 bytes in and out. A stream that
// is damaged, cut short or followed by further bytes gives nothing: it is not the file it claims to be.
std::optional<std::vector<std::byte>> decompress(std::span<const std::byte> stored)
{
    DecoderPointer decoder { BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance };
    if (!decoder)
        return std::nullopt;
    std::vector<std::byte> plain;
    plain.reserve(stored.size());

    std::size_t consumed = 0;
    std::uint8_t output[block_size];
    for (;;) {
        // At most 4096 input bytes are offered per call, starting where the decoder stopped; for
        // 10000 stored bytes the first call sees bytes 0 to 4096.
        std::size_t block_end = std::min(stored.size(), consumed + block_size);
        std::size_t available_in = block_end - consumed;
        auto next_in = reinterpret_cast<const std::uint8_t*>(stored.data() + consumed);
        std::size_t available_out = block_size;
        std::uint8_t* next_out = output;
        auto status
            = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Bytes the decoder left unread stay unconsumed: if it read 3996 bytes of a block ending
        // at 4096, the next block starts at 3996.
        consumed = block_end - available_in;
        auto produced = reinterpret_cast<const std::byte*>(output);
        plain.insert(plain.end(), produced, produced + (block_size - available_out));

        // Success with input left over means bytes follow the stream's end, so nothing is
        // returned.
        if (status == BROTLI_DECODER_RESULT_SUCCESS)
            return consumed == stored.size() ? std::optional(std::move(plain)) : std::nullopt;
        if (status == BROTLI_DECODER_RESULT_ERROR)
            return std::nullopt;
        // Wanting input when all of it is consumed means the stream was cut short; wanting more
        // output just loops with a fresh output block.
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && consumed == stored.size())
            return std::nullopt;
    }
}

}

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const HashSource> script_hashes,
    std::span<const PageHashSources> pages)
    : m_entries(entries)
    , m_script_hashes(script_hashes)
    , m_pages(pages)
{
    // These checks of the lookup precondition run only in builds without NDEBUG.
    assert(is_strictly_sorted(m_entries, [](const AssetEntry& entry) { return entry.path; }));
    assert(is_strictly_sorted(m_pages, [](const PageHashSources& page) { return page.page_path; }));
}

std::optional<std::vector<std::byte>> AssetTable::get(std::string_view path) const
{
    auto entry = find_by_path(m_entries, path, [](const AssetEntry& element) { return element.path; });
    if (!entry)
        return std::nullopt;
    return decompress(entry->stored);
}

std::vector<HashSource> AssetTable::hash_sources_of_page(std::string_view page_path) const
{
    // Every page gets the shared script hashes; a page with no list of its own gets only these.
    std::vector<HashSource> sources(m_script_hashes.begin(), m_script_hashes.end());
    auto page = find_by_path(m_pages, page_path, [](const PageHashSources& element) { return element.page_path; });
    if (page)
        sources.insert(sources.end(), page->sources.begin(), page->sources.end());
    return sources;
}

}
