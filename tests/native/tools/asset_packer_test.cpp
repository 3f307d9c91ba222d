/*
 * Tests the asset packer against outside references: folders of fixture files are packed and read
 * back through an AssetFixture table, every stored stream is also decoded with Brotli's one-shot
 * decoder, and script hash sources are recomputed with OpenSSL. Further cases cover large, empty
 * and absent input, names the packer must refuse, and a missing source file. The last two tests
 * check the table built into the program against the front-end folder on disk and against its own
 * scripts.
 */
#include "asset_packer.h"

#include "asset_fixture.h"
#include "openssl_reference.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

namespace kelvor {
namespace {

// KELVOR_SOURCE_DIR comes from the build, so the fixtures are found whatever the working directory
// is.
const std::filesystem::path fixture_folder
    = std::filesystem::path(KELVOR_SOURCE_DIR) / "tests/native/tools/fixtures/assets";

// The hash source text of a script, computed with OpenSSL rather than with the program's own code.
std::string openssl_hash_source(std::span<const std::byte> bytes)
{
    // For example, a 32-byte digest gives 44 Base64 characters, and with the quotes and "sha256-"
    // that makes the 53 characters checked below.
    return "'sha256-" + openssl_sha256_base64(bytes) + "'";
}

// Every file of a folder, by name, as the build would pack it.
std::map<std::string, std::vector<std::byte>> read_folder(const std::filesystem::path& folder)
{
    // A std::map keeps the files sorted by name, so the packer receives them in the same order on
    // every run and file system.
    std::map<std::string, std::vector<std::byte>> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        auto file = read_source_file(item.path());
        EXPECT_TRUE(file.has_value()) << item.path();
        // A later file of the same name would overwrite an earlier one, so the map holds one entry
        // per name.
        files[file->name] = file->bytes;
    }
    return files;
}

// Decodes with the library's one-shot decoder, independent of the table's block-wise loop.
std::vector<std::byte> decode_whole(std::span<const std::byte> stored, std::size_t plain_size)
{
    std::vector<std::byte> plain(plain_size);
    // This is the output capacity going in and the number of bytes written coming out.
    std::size_t decoded_size = plain_size;
    auto status = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()),
        &decoded_size, reinterpret_cast<std::uint8_t*>(plain.data()));
    EXPECT_EQ(status, BROTLI_DECODER_RESULT_SUCCESS);
    // Trimming to the written count makes a stream that decodes short show up as a mismatch, not
    // as trailing zero bytes.
    plain.resize(decoded_size);
    return plain;
}

TEST(AssetPacker, EveryFileOfAFolderComesBackByteForByte)
{
    auto files = read_folder(fixture_folder);
    // At least six files, so the round trip covers more than one or two kinds of file.
    ASSERT_GE(files.size(), 6u);
    std::vector<SourceFile> sources;
    for (const auto& [name, bytes] : files)
        sources.push_back({ name, bytes });

    auto packed = pack_assets(sources);
    ASSERT_TRUE(packed.has_value()) << packed.error();
    ASSERT_EQ(packed->entries.size(), files.size());
    for (const auto& entry : packed->entries) {
        SCOPED_TRACE(entry.path);
        // Entry paths start with "/", and dropping it gives the file name; at() throws if the
        // packer made up a name that was never read.
        const auto& plain = files.at(entry.path.substr(1));
        EXPECT_EQ(entry.plain_size, plain.size());
        EXPECT_EQ(decode_whole(entry.stored, plain.size()), plain); // a standard decoder reads the stream
    }

    AssetFixture fixture { std::move(*packed) };
    auto table = fixture.table();
    for (const auto& [name, plain] : files) {
        SCOPED_TRACE(name);
        auto got = table.get("/" + name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, plain);
    }
}

TEST(AssetPacker, ScriptHashesAreTheSha256OfEachScriptInByteOrder)
{
    auto files = read_folder(fixture_folder);
    std::vector<SourceFile> sources;
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : files) {
        sources.push_back({ name, bytes });
        if (name.ends_with(".js"))
            expected.push_back(openssl_hash_source(bytes));
    }
    // Only names ending in ".js" get a hash, so this count ties the test to the fixture folder's
    // contents.
    ASSERT_EQ(expected.size(), 2u); // app.js and core.js; the page, style sheet and others have none
    // std::string compares byte by byte, so after sorting the expected list is in the order that
    // script_hashes must match.
    std::sort(expected.begin(), expected.end());

    auto packed = pack_assets(sources);
    ASSERT_TRUE(packed.has_value()) << packed.error();
    EXPECT_EQ(packed->script_hashes, expected);
    for (const auto& text : packed->script_hashes)
        EXPECT_EQ(text.size(), 53u) << text;
    EXPECT_EQ(packed->pages, std::vector<std::string> { "/index.html" });
}

TEST(AssetPacker, LargeAndEmptyFilesRoundTrip)
{
    // Incompressible bytes well past the decoder's 4096-byte blocks, and a file with no bytes at all.
    std::mt19937 random(11);
    // The fixed seed gives the same bytes on every run; 150,000 bytes span about 37 blocks of
    // 4096.
    std::vector<std::byte> noise(150'000);
    for (auto& byte : noise)
        byte = static_cast<std::byte>(random() & 0xff);
    // This compresses to very little, so a small stored stream must expand into many decoder
    // blocks.
    std::vector<std::byte> repetitive(300'000, std::byte { 'k' });

    // Only "empty.js" ends in ".js", so exactly one hash is expected, and it is the hash of no
    // bytes.
    auto packed = pack_assets({ { "noise.bin", noise }, { "repetitive.txt", repetitive }, { "empty.js", {} } });
    ASSERT_TRUE(packed.has_value()) << packed.error();
    AssetFixture fixture { std::move(*packed) };
    auto table = fixture.table();
    EXPECT_EQ(table.get("/noise.bin"), noise);
    EXPECT_EQ(table.get("/repetitive.txt"), repetitive);
    EXPECT_EQ(table.get("/empty.js"), std::vector<std::byte> {});
    EXPECT_EQ(fixture.packed().script_hashes, std::vector<std::string> { openssl_hash_source({}) });
}

TEST(AssetPacker, NoFilesMakeAnEmptyTable)
{
    auto packed = pack_assets({});
    ASSERT_TRUE(packed.has_value()) << packed.error();
    EXPECT_TRUE(packed->entries.empty());
    EXPECT_TRUE(packed->script_hashes.empty());
    AssetFixture fixture { std::move(*packed) };
    // An empty table still answers lookups: a path it lacks gives no value and no hash sources.
    EXPECT_FALSE(fixture.table().get("/index.html").has_value());
    EXPECT_TRUE(fixture.table().hash_sources_of_page("/index.html").empty());
}

TEST(AssetPacker, RefusesFilesThatWouldHideEachOther)
{
    struct Case {
        std::string what;
        std::vector<SourceFile> files;
    };
    const Case cases[] = {
        { "two of one name", { { "app.js", bytes_of_text("a") }, { "app.js", bytes_of_text("b") } } },
        { "a name with a folder", { { "lib/app.js", bytes_of_text("a") } } },
        { "no name", { { "", bytes_of_text("a") } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is refused as a whole: a duplicate name, a name holding "/", and an empty
        // name.
        EXPECT_FALSE(pack_assets(c.files).has_value());
    }
}

TEST(AssetPacker, ReadingAMissingFileFails)
{
    auto file = read_source_file(fixture_folder / "no-such-file.js");
    ASSERT_FALSE(file.has_value());
    // The error text must name the file that could not be read.
    EXPECT_NE(file.error().find("no-such-file.js"), std::string::npos) << file.error();
}

TEST(EmbeddedAssets, EveryFrontEndFileIsInTheProgramByteForByte)
{
    // The build packs every file of the front-end folder that the packaged configuration names; files that
    // the build makes join them. A folder that was moved or emptied fails here rather than checking nothing.
    auto table = embedded_assets();
    std::size_t checked = 0;
    for (const auto& [name, plain] : read_folder(KELVOR_FRONT_END_DIR)) {
        // Names beginning with "." are skipped and are not required to be in the table.
        if (name.starts_with("."))
            continue;
        SCOPED_TRACE(name);
        auto got = table.get("/" + name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, plain);
        ++checked;
    }
    EXPECT_GT(checked, 0u) << KELVOR_FRONT_END_DIR;
    // The table may hold more entries than the folder, because files made by the build are packed
    // too.
    EXPECT_LE(checked, table.entries().size());
    // Every listed entry must also be readable, not just the ones that match files on disk.
    for (const auto& entry : table.entries())
        EXPECT_TRUE(table.get(entry.path).has_value()) << entry.path;
}

TEST(EmbeddedAssets, ScriptHashesMatchTheEmbeddedScripts)
{
    auto table = embedded_assets();
    std::vector<std::string> expected;
    for (const auto& entry : table.entries()) {
        if (!entry.path.ends_with(".js"))
            continue;
        auto plain = table.get(entry.path);
        ASSERT_TRUE(plain.has_value()) << entry.path;
        expected.push_back(openssl_hash_source(*plain));
    }
    // Sorting puts the expected list in the order that script_hashes is compared against below.
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> actual;
    for (const auto& source : table.script_hashes()) {
        // Every source listed as a script hash must be of the script kind.
        EXPECT_EQ(source.kind, HashSourceKind::script);
        actual.emplace_back(source.text);
    }
    EXPECT_EQ(actual, expected);
}

}
}
