// The resources of the built kelvor.exe, read back as Windows reads them: the version record, the application
// manifest and the icon group.
#include "desktops/win32/icon_handle.h"
#include "packaging_pictures.h"
#include "platform/system_error.h"
#include "platform/windows/icon_bitmap.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using testing_support::packaging_pictures;
using testing_support::program_folder;

std::filesystem::path program_path()
{
    return program_folder() / KELVOR_PROGRAM;
}

// The program mapped for its resources only: none of its code runs.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = ::LoadLibraryExW(
            program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr) << "cannot map " << platform::to_utf8(program_path().native());
    }
    void TearDown() override
    {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }

    // The bytes of resource `name` of `type`; empty when there is none.
    std::span<const std::uint8_t> resource(LPCWSTR name, LPCWSTR type) const
    {
        HRSRC found = ::FindResourceW(m_module, name, type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = ::LoadResource(m_module, found);
        const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
        return { bytes, bytes == nullptr ? 0 : ::SizeofResource(m_module, found) };
    }

    // How many resources of `type` the program has.
    int count_of(LPCWSTR type) const
    {
        int count = 0;
        ::EnumResourceNamesW(
            m_module, type,
            [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR counter) {
                ++*reinterpret_cast<int*>(counter);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&count));
        return count;
    }

    HMODULE m_module { nullptr };
};

// The version record as the file's properties show it.
class VersionRecord {
public:
    explicit VersionRecord(const std::filesystem::path& file)
    {
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
        m_bytes.resize(size);
        m_read = size > 0 && ::GetFileVersionInfoW(file.c_str(), 0, size, m_bytes.data());
    }
    bool read() const { return m_read; }

    // The value at `path`, as VerQueryValueW finds it: its address and length; null when there is none.
    std::pair<const void*, UINT> value(const std::wstring& path) const
    {
        void* found = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(m_bytes.data(), path.c_str(), &found, &length))
            return { nullptr, 0 };
        return { found, length };
    }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_read { false };
};

TEST(ProgramVersionRecord, HoldsTheVersionNamesAndTranslation)
{
    VersionRecord record(program_path());
    ASSERT_TRUE(record.read()) << "kelvor.exe has no version record";

    // The fixed part: version 0.1.0.0 of the file and the product, an application for 32-bit Windows NT.
    auto [fixed_bytes, fixed_length] = record.value(L"\\");
    ASSERT_NE(fixed_bytes, nullptr);
    ASSERT_GE(fixed_length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(fixed_bytes);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00000001u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00000001u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed.dwFileType, DWORD { VFT_APP });
    EXPECT_EQ(fixed.dwFileOS, 0x40004u);
    EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0u) << "a release is no debug, patched or private build";

    // One translation: language neutral, Unicode.
    auto [translation_bytes, translation_length] = record.value(L"\\VarFileInfo\\Translation");
    ASSERT_EQ(translation_length, 4u);
    const auto* translation = static_cast<const WORD*>(translation_bytes);
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);

    // The string table of that translation.
    struct Entry {
        const wchar_t* name;
        const wchar_t* text;
    };
    const Entry entries[] = {
        { L"CompanyName", L"quorvane" },
        { L"FileDescription", L"Kelvor" },
        { L"FileVersion", L"0.1.0" },
        { L"ProductName", L"Kelvor" },
        { L"ProductVersion", L"0.1.0" },
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(platform::to_utf8(entry.name));
        auto [text, length] = record.value(std::wstring(L"\\StringFileInfo\\000004B0\\") + entry.name);
        ASSERT_NE(text, nullptr) << "the string table has no such entry";
        // The length counts the terminating zero, where the record holds one.
        std::wstring found(static_cast<const wchar_t*>(text), length);
        while (!found.empty() && found.back() == L'\0')
            found.pop_back();
        EXPECT_EQ(found, entry.text);
    }
    // No table for another language.
    EXPECT_EQ(record.value(L"\\StringFileInfo\\040904B0\\ProductName").first, nullptr);
}

// The attributes of each assembly that the manifest depends on, as name to value.
std::vector<std::map<std::string, std::string>> dependencies_of(const std::string& manifest)
{
    std::vector<std::map<std::string, std::string>> found;
    const std::regex dependency(R"(<dependentAssembly>\s*<assemblyIdentity([^>]*)/?>)");
    const std::regex attribute(R"re(([A-Za-z]+)\s*=\s*"([^"]*)")re");
    for (auto match = std::sregex_iterator(manifest.begin(), manifest.end(), dependency);
         match != std::sregex_iterator(); ++match) {
        const std::string attributes = (*match)[1];
        auto& identity = found.emplace_back();
        for (auto pair = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             pair != std::sregex_iterator(); ++pair)
            identity[(*pair)[1]] = (*pair)[2];
    }
    return found;
}

TEST_F(ProgramResources, TheManifestDependsOnVersion6OfTheCommonControlsAlone)
{
    // The one manifest that the system reads when it starts a program: resource 1.
    EXPECT_EQ(count_of(RT_MANIFEST), 1);
    auto bytes = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(bytes.empty()) << "kelvor.exe has no manifest";
    const std::string manifest(bytes.begin(), bytes.end());

    const std::map<std::string, std::string> common_controls = {
        { "type", "win32" },
        { "name", "Microsoft.Windows.Common-Controls" },
        { "version", "6.0.0.0" },
        { "processorArchitecture", "*" },
        { "publicKeyToken", "6595b64144ccf1df" },
        { "language", "*" },
    };
    auto dependencies = dependencies_of(manifest);
    ASSERT_EQ(dependencies.size(), 1u) << manifest;
    EXPECT_EQ(dependencies[0], common_controls) << manifest;
}

// The program's activation context, made from its manifest as the system makes it when the program starts.
class ProgramContext {
public:
    ProgramContext()
    {
        const auto path = program_path();
        ACTCTXW request {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        m_context = ::CreateActCtxW(&request);
    }
    ~ProgramContext()
    {
        if (m_context != INVALID_HANDLE_VALUE)
            ::ReleaseActCtx(m_context);
    }
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    bool made() const { return m_context != INVALID_HANDLE_VALUE; }

    // The text of an application setting, as the system reads it; empty when the manifest has none.
    std::wstring setting(const wchar_t* space, const wchar_t* name) const
    {
        wchar_t text[128] {};
        SIZE_T written = 0;
        if (!::QueryActCtxSettingsW(0, m_context, space, name, text, std::size(text), &written))
            return {};
        return text;
    }

    // The system's compatibility record: its count of elements, then the elements, each starting with the
    // GUID of a Windows version (the record's layout beyond that differs between versions of the system).
    std::vector<std::uint8_t> compatibility() const
    {
        SIZE_T needed = 0;
        ::QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
        std::vector<std::uint8_t> record(needed);
        if (needed == 0
            || !::QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, record.data(),
                record.size(), &needed))
            return {};
        return record;
    }

private:
    HANDLE m_context { INVALID_HANDLE_VALUE };
};

// Without per-monitor awareness the system draws the program at 96 dots per inch and stretches the picture on
// every scaled display, which blurs it. Version 2 keeps the dialogs and the frame sharp too; systems without it
// take the first per-monitor form, and systems before Windows 10's dpiAwareness read dpiAware.
TEST(ProgramManifest, DeclaresPerMonitorAwarenessAndWindows10And11)
{
    ProgramContext context;
    ASSERT_TRUE(context.made()) << "the system does not take kelvor.exe's manifest: "
                                << platform::last_system_error_text();
    EXPECT_EQ(context.setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
        L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(context.setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");

    // One supported system: Windows 10, whose identifier Windows 11 shares.
    const GUID windows_10 = { 0x8e0f7a12, 0xbfb3, 0x4fe8, { 0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a } };
    auto record = context.compatibility();
    ASSERT_GE(record.size(), sizeof(DWORD) + sizeof(GUID)) << "the manifest names no supported system";
    DWORD count = 0;
    std::memcpy(&count, record.data(), sizeof count);
    EXPECT_EQ(count, 1u);
    const auto* id = reinterpret_cast<const std::uint8_t*>(&windows_10);
    EXPECT_NE(std::search(record.begin(), record.end(), id, id + sizeof(GUID)), record.end())
        << "the supported systems do not include Windows 10 and 11";
}

// One entry of an icon group as the resource stores it (GRPICONDIRENTRY): packed, 14 bytes.
#pragma pack(push, 2)
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14);

constexpr std::uint8_t png_signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

std::uint32_t big_endian(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

TEST_F(ProgramResources, TheIconGroupHoldsSevenSizesOf32BitPng)
{
    EXPECT_EQ(count_of(RT_GROUP_ICON), 1);
    auto group = resource(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u) << "kelvor.exe has no icon group 32512";
    const auto count = std::size_t(group[4]) | std::size_t(group[5]) << 8;
    EXPECT_EQ(group[2] | group[3] << 8, 1) << "the group is not one of icons";
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));

    std::set<int> sides;
    for (std::size_t index = 0; index < count; ++index) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + index * sizeof(GroupEntry), sizeof entry);
        const int side = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(std::to_string(side) + " pixels");
        sides.insert(side);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bits, 32);
        // The image itself: a PNG file of that size with 8-bit red, green, blue and alpha.
        auto image = resource(MAKEINTRESOURCEW(entry.id), RT_ICON);
        ASSERT_EQ(image.size(), entry.bytes);
        ASSERT_GE(image.size(), 33u);
        ASSERT_TRUE(std::equal(std::begin(png_signature), std::end(png_signature), image.begin()))
            << "the image is not stored as PNG";
        EXPECT_EQ(big_endian(image.subspan(16, 4)), std::uint32_t(side));
        EXPECT_EQ(big_endian(image.subspan(20, 4)), std::uint32_t(side));
        EXPECT_EQ(image[24], 8) << "bits per channel";
        EXPECT_EQ(image[25], 6) << "PNG colour type (6: RGBA)";
    }
    EXPECT_EQ(sides, (std::set<int> { 16, 24, 32, 48, 64, 128, 256 }));
}

// Asked for each size, the system draws the group's own picture of that size, unscaled.
TEST_F(ProgramResources, EachSizeLoadsAsThePackagingPictureOfThatSize)
{
    for (const auto& picture : packaging_pictures) {
        SCOPED_TRACE(std::to_string(picture.side) + " pixels");
        win32::IconHandle icon { static_cast<HICON>(
            ::LoadImageW(m_module, MAKEINTRESOURCEW(32512), IMAGE_ICON, picture.side, picture.side, LR_DEFAULTCOLOR)) };
        ASSERT_NE(icon, nullptr);
        auto pixels = platform::read_icon(icon.get());
        ASSERT_TRUE(pixels) << pixels.error();
        auto expected = picture.decoded();
        ASSERT_TRUE(expected);
        EXPECT_TRUE(testing_support::same_picture(*pixels, *expected));
    }
}

}
}
