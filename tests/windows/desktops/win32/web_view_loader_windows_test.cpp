#include "config/app_origin.h"
#include "config/packaged_config.h"
#include "desktops/win32/web_view.h"
#include "desktops/win32/web_view_loader.h"
#include "platform/path_text.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace kelvor::win32 {
namespace {

using platform::path_from_utf8;
using testing_support::program_folder;
using testing_support::ScopedWideVariable;
using testing_support::TemporaryFolder;

// What a user who started kelvor.exe without the loader beside it is to do: the program came in a zip with it.
constexpr std::string_view what_to_do_without_the_loader
    = "unpack the whole zip into a folder, then start kelvor.exe from the unpacked folder.";
constexpr std::string_view where_to_get_the_runtime = "https://developer.microsoft.com/microsoft-edge/webview2/";

// A folder whose name needs all of UTF-8, as a user's folder may, inside a fresh temporary folder.
class LoaderFolder {
public:
    LoaderFolder()
        : m_path(m_root.path() / path_from_utf8(testing_support::emoji_name))
    {
        std::filesystem::create_directory(m_path);
    }
    // Puts the stand-in loader into the folder under the loader's name.
    void add_stand_in() const
    {
        std::filesystem::copy_file(program_folder() / KELVOR_LOADER_STAND_IN, m_path / L"WebView2Loader.dll");
    }
    const std::filesystem::path& path() const { return m_path; }
    std::string text() const { return platform::to_utf8(m_path.native()); }

private:
    TemporaryFolder m_root;
    std::filesystem::path m_path;
};

TEST(WebViewAvailable, WithoutTheLoaderTheTextNamesItsFolderAndWhereToGetIt)
{
    LoaderFolder folder;
    auto checked = check_web_view_available_in(folder.path());
    ASSERT_FALSE(checked.has_value());
    const auto& text = checked.error();
    EXPECT_TRUE(text.starts_with("The WebView2 loader is missing: ")) << text;
    EXPECT_NE(text.find("WebView2Loader.dll in its own folder (" + folder.text() + ")"), std::string::npos) << text;
    EXPECT_NE(text.find(platform::system_error_text(ERROR_MOD_NOT_FOUND)), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(what_to_do_without_the_loader)) << text;
    // A user has no use for a developer's kit.
    EXPECT_EQ(text.find("NuGet"), std::string::npos) << text;
    EXPECT_EQ(text.find("SDK"), std::string::npos) << text;
    EXPECT_EQ(text.find("Runtime"), std::string::npos) << text;
}

// The loader is there; what it finds of the runtime decides.
TEST(WebViewAvailable, WithTheLoaderTheRuntimeDecides)
{
    LoaderFolder folder;
    folder.add_stand_in();
    const std::string missing_runtime = "The Microsoft Edge WebView2 Runtime is missing: ";
    struct Case {
        const wchar_t* runtime; // what the stand-in answers; null: a failure
        std::optional<std::string> reason; // nothing: the runtime is there
    };
    const Case cases[] = {
        { nullptr, platform::system_error_text(ERROR_FILE_NOT_FOUND) },
        { L"none", "no version" },
        { L"120.0.2210.91", std::nullopt },
        { L"121.0.2277.4 beta", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.value_or("a runtime"));
        ScopedWideVariable runtime(L"KELVOR_STAND_IN_RUNTIME", c.runtime);
        auto checked = check_web_view_available_in(folder.path());
        if (!c.reason) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        const auto& text = checked.error();
        EXPECT_TRUE(text.starts_with(missing_runtime)) << text;
        EXPECT_NE(text.find("(" + *c.reason + ")"), std::string::npos) << text;
        EXPECT_NE(text.find(where_to_get_the_runtime), std::string::npos) << text;
        EXPECT_EQ(text.find("loader is missing"), std::string::npos) << text;
    }
}

TEST(WebViewAvailable, TheLoaderHandsOverTheRuntimesVersion)
{
    LoaderFolder folder;
    folder.add_stand_in();
    ScopedWideVariable runtime(L"KELVOR_STAND_IN_RUNTIME", L"121.0.2277.4 beta");
    auto loader = WebViewLoader::load(folder.path());
    ASSERT_TRUE(loader.has_value()) << loader.error();
    auto version = loader->runtime_version();
    ASSERT_TRUE(version.has_value()) << version.error();
    EXPECT_EQ(*version, L"121.0.2277.4 beta");
    EXPECT_NE(loader->create_environment(), nullptr);
}

// A file by the loader's name that is no loader (here a program of the tests) is named as unusable.
TEST(WebViewAvailable, AFileWithoutTheLoadersFunctionsIsUnusable)
{
    LoaderFolder folder;
    std::filesystem::copy_file(program_folder() / KELVOR_CURL_STAND_IN, folder.path() / L"WebView2Loader.dll");
    auto checked = check_web_view_available_in(folder.path());
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().find("The WebView2 loader " + folder.text()), 0u) << checked.error();
    EXPECT_NE(
        checked.error().find("is not usable: it lacks GetAvailableCoreWebView2BrowserVersionString"), std::string::npos)
        << checked.error();
    EXPECT_TRUE(checked.error().ends_with(what_to_do_without_the_loader)) << checked.error();
}

// Making a view fails the same way when the loader is not beside the program (the test program has none),
// and the failure reaches the caller through its one answer. The view runs on a thread of COM's
// single-threaded apartment, as the shell's main thread is.
TEST(WebViewCreation, WithoutTheLoaderTheOneAnswerSaysWhatIsMissing)
{
    ASSERT_FALSE(std::filesystem::exists(program_folder() / L"WebView2Loader.dll"));
    const PackagedConfig config = build_context(embedded_assets());
    class Owner : public WebViewOwner {
        void page_message(std::string_view) override { }
        void view_lost(const std::string&) override { }
    } owner;
    int answers = 0;
    std::string error;
    std::thread main_thread([&] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WebViewSetup setup { nullptr, &config, std::string(app_origin), std::string(app_origin) + "/index.html", "",
            std::nullopt };
        create_web_view(setup, owner, [&](Result<std::unique_ptr<WebView>> view) {
            ++answers;
            error = view ? "a view" : view.error();
        });
        setup.config = nullptr;
        create_web_view(setup, owner, [&](Result<std::unique_ptr<WebView>> view) {
            ++answers;
            error += "\n" + (view ? "a view" : view.error());
        });
        ::CoUninitialize();
    });
    main_thread.join();
    EXPECT_EQ(answers, 2);
    auto folder = platform::to_utf8(program_folder().native());
    EXPECT_TRUE(error.starts_with("The WebView2 loader is missing: ")) << error;
    EXPECT_NE(error.find("(" + folder + ")"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("\na web view needs the program's configuration")) << error;
}

}
}
