#include "actions/download.h"

#include "loopback_http_server.h"
#include "poll_until.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor {
namespace {

using testing_support::HttpRequest;
using testing_support::LoopbackHttpServer;
using testing_support::TemporaryFolder;
using namespace std::chrono_literals;

std::string text_of(const std::vector<std::byte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Bytes that show a cut or a shift at once: every value 0-255 in turn, with NUL and CR LF among them.
std::string pattern_of(std::size_t size, std::size_t offset = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<char>((index + offset) * 7 % 251);
    return bytes;
}

TEST(DownloadAddress, Table)
{
    struct Case {
        std::string address;
        bool accepted;
    };
    const std::string host = "https://example.com/";
    const Case cases[] = {
        { "https://example.com", true }, { "http://example.com/a?b=[1]&c={2}", true }, { "http://", true },
        { "HTTP://EXAMPLE.COM/Path", true }, { "hTtPs://example.com", true },
        { host + "\xC3\xA4\xE2\x82\xAC", true }, // ä and € are neither control nor white space.
        { host + "\xE2\x80\x8B", true }, // U+200B is invisible but not white space.
        { host + "\xC2\xA1", true }, // U+00A1, the first character after the refused U+0080-U+00A0.
        { host + std::string(2000 - host.size(), 'a'), true },
        { host + std::string(1998 - host.size(), 'a') + "\xC3\xA4", true }, // 2000 bytes, the last two one letter.
        { host + std::string(2001 - host.size(), 'a'), false }, { "", false }, { "ftp://example.com", false },
        { "file:///etc/passwd", false }, { "example.com", false }, { "https:/example.com", false },
        { "https:example.com", false }, { "httpx://example.com", false }, { " https://example.com", false },
        { "https://example.com ", false }, { "https://exa mple.com", false }, { "https://example.com/\t", false },
        { "https://example.com/\n", false }, { "https://example.com/\r", false },
        { std::string("https://example.com/\0x", 22), false }, { host + "\x7F", false },
        { host + "\xC2\x80", false }, // U+0080
        { host + "\xC2\x85", false }, // U+0085, next line
        { host + "\xC2\x9F", false }, // U+009F
        { host + "\xC2\xA0", false }, // U+00A0, no-break space
        { host + "\xE1\x9A\x80", false }, // U+1680
        { host + "\xE2\x80\x80", false }, // U+2000
        { host + "\xE2\x80\x8A", false }, // U+200A
        { host + "\xE2\x80\xA8", false }, // U+2028
        { host + "\xE2\x80\xA9", false }, // U+2029
        { host + "\xE2\x80\xAF", false }, // U+202F
        { host + "\xE2\x81\x9F", false }, // U+205F
        { host + "\xE3\x80\x80", false }, // U+3000
        { host + "\xFF", false }, // not UTF-8
        { host + "\xC3", false }, // a cut sequence
        { host + "\xC0\xA0", false }, // an overlong space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::PrintToString(c.address.substr(0, 60)) + " (" + std::to_string(c.address.size()) + " bytes)");
        EXPECT_EQ(is_download_address(c.address), c.accepted);
        if (!c.accepted) {
            auto result = download_url(c.address);
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), "Not a web address");
        }
    }
}

TEST(DownloadArguments, AreTheSixteenInOrderWithTheAddressUntouched)
{
    const std::string address = "HTTPS://Example.COM/a b";
    const std::vector<std::string> expected = { "--silent", "--fail", "--location", "--globoff", "--max-time", "8",
        "--max-redirs", "5", "--proto", "=http,https", "--proto-redir", "=http,https", "--user-agent",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Kelvor/0.1", "--url", address };
    EXPECT_EQ(curl_arguments(address), expected);
    EXPECT_EQ(expected[13].size(), 52u);
}

TEST(DownloadArguments, TimeLimitGoesInSeconds)
{
    struct Case {
        std::chrono::milliseconds limit;
        std::string seconds;
    };
    const Case cases[]
        = { { 8000ms, "8" }, { 250ms, "0.25" }, { 1500ms, "1.5" }, { 1ms, "0.001" }, { 12030ms, "12.03" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto arguments = curl_arguments("http://h/", c.limit);
        ASSERT_EQ(arguments.size(), 16u);
        EXPECT_EQ(arguments[4], "--max-time");
        EXPECT_EQ(arguments[5], c.seconds);
    }
}

// A stand-in for curl: a shell script that the test writes, so that what the download makes of exit codes,
// output and the child's descriptors can be seen without a network.
class FakeCurl : public testing::Test {
protected:
    std::string write_program(std::string_view body)
    {
        const auto path = m_folder.path() / "fake-curl";
        testing_support::write_text(path, "#!/bin/sh\n" + std::string(body) + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::filesystem::path file(std::string_view name) const { return m_folder.path() / name; }

    TemporaryFolder m_folder;
};

TEST_F(FakeCurl, GetsTheArgumentsAsTheyAreWithoutAShell)
{
    // Every character a shell would act on, in an address the check accepts.
    const std::string address = "HTTP://h/a;b|c&d$(touch${IFS}gotcha)`id`'q'\"r\"*?<>\\~#!";
    const auto arguments_file = file("arguments");
    const auto program = write_program("printf '%s\\n' \"$@\" > '" + arguments_file.string() + "'");
    ASSERT_TRUE(is_download_address(address));

    auto result = download_url_with(program, address);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->empty());
    std::string expected;
    for (const auto& argument : curl_arguments(address))
        expected += argument + "\n";
    EXPECT_EQ(testing_support::read_text(arguments_file), expected);
    EXPECT_FALSE(std::filesystem::exists("gotcha"));
    EXPECT_FALSE(std::filesystem::exists(file("gotcha")));
}

TEST_F(FakeCurl, InheritsTheNullDeviceAndNoneOfOurDescriptors)
{
    // A descriptor left open without close-on-exec, as careless code elsewhere in a program might.
    const auto secret = file("secret-file");
    testing_support::write_text(secret, "x");
    const int leaked = ::open(secret.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    const auto listing = file("descriptors");
    const auto program = write_program(
        "cd /proc/$$/fd && for d in *; do echo \"$d $(readlink $d)\"; done > '" + listing.string() + "'");

    auto result = download_url_with(program, "http://h/");
    ::close(leaked);
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto seen = testing_support::read_text(listing);
    EXPECT_NE(seen.find("0 /dev/null\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("1 pipe:"), std::string::npos) << seen;
    EXPECT_NE(seen.find("2 /dev/null\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("secret-file"), std::string::npos) << seen;
}

TEST_F(FakeCurl, ExitCodesAndOutput)
{
    const std::string two_mib = std::to_string(download_cap);
    struct Case {
        std::string name;
        std::string script;
        std::optional<std::string> body; // Nothing when the answer is the message.
    };
    const Case cases[] = {
        { "body and success", "printf 'abc\\0def'; exit 0", std::string("abc\0def", 7) },
        { "no output and success", "exit 0", std::string() },
        { "output and failure", "printf partial; exit 22", std::nullopt },
        { "no output and failure", "exit 28", std::nullopt },
        { "ended by a signal", "printf partial; kill -9 $$", std::nullopt },
        { "one byte short of the cap, then failure", "head -c $((" + two_mib + " - 1)) /dev/zero; exit 63",
            std::nullopt },
        { "one byte short of the cap", "head -c $((" + two_mib + " - 1)) /dev/zero",
            std::string(download_cap - 1, '\0') },
        // At the cap the answer counts whatever curl's exit code becomes.
        { "the cap exactly, then failure", "head -c " + two_mib + " /dev/zero; exit 63",
            std::string(download_cap, '\0') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = download_url_with(write_program(c.script), "http://h/");
        if (c.body) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(text_of(*result), *c.body);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), "The website did not answer");
        }
    }
}

TEST_F(FakeCurl, IsEndedAtTheCapRatherThanWaitedFor)
{
    // This stand-in ignores the broken pipe and would go on for two minutes after the cap, and the time limit
    // is longer still: only ending it at the cap makes the download return. The last byte before the cap
    // differs from those after it.
    const auto program = write_program("trap '' PIPE; head -c " + std::to_string(download_cap - 1)
        + " /dev/zero; printf x; head -c 1000000 /dev/zero; sleep 120; exit 0");
    auto download = std::async(std::launch::async, [&] { return download_url_with(program, "http://h/", 5min); });
    ASSERT_EQ(download.wait_for(testing_support::patient_bound), std::future_status::ready)
        << "the stand-in was not ended at the cap";
    auto result = download.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->size(), download_cap);
    EXPECT_EQ(result->back(), std::byte { 'x' });
    EXPECT_EQ(std::count(result->begin(), result->end() - 1, std::byte { 0 }), std::ptrdiff_t(download_cap - 1));
}

TEST_F(FakeCurl, RefusedAddressStartsNothing)
{
    const auto marker = file("started");
    const auto program = write_program("touch '" + marker.string() + "'");
    auto result = download_url_with(program, "ftp://h/");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Not a web address");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(FakeCurl, ProgramThatCannotStart)
{
    struct Case {
        std::string program;
        std::string code;
    };
    const auto not_executable = file("not-executable");
    testing_support::write_text(not_executable, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);
    const Case cases[] = {
        { file("missing").string(), "(os error 2)" },
        { not_executable.string(), "(os error 13)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto result = download_url_with(c.program, "http://h/");
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().starts_with("Cannot start curl: ")) << result.error();
        EXPECT_TRUE(result.error().ends_with(" " + c.code)) << result.error();
    }
}

// The real curl against a server on the loopback address.
class RealCurl : public testing::Test {
protected:
    void SetUp() override
    {
        // Neither a proxy nor the settings file of whoever runs the tests may come between curl and the server.
        for (const char* name : { "NO_PROXY", "no_proxy" })
            m_environment.set(name, "127.0.0.1");
        m_environment.set("CURL_HOME", m_settings.path().string());
        m_environment.set("XDG_CONFIG_HOME", m_settings.path().string());
    }

    static void answer(const HttpRequest& request, int socket)
    {
        const auto& target = request.target;
        if (target.starts_with("/body"))
            LoopbackHttpServer::send_response(socket, "200 OK", pattern_of(1000));
        else if (target.starts_with("/sized/"))
            LoopbackHttpServer::send_response(socket, "200 OK", pattern_of(std::stoul(target.substr(7)), 3));
        else if (target == "/empty")
            LoopbackHttpServer::send_response(socket, "200 OK", "");
        else if (target == "/missing")
            LoopbackHttpServer::send_response(socket, "404 Not Found", "no such page");
        else if (target.starts_with("/hop/"))
            hop(socket, std::stoi(target.substr(5)));
        else if (target == "/to-file")
            LoopbackHttpServer::send_response(socket, "302 Found", "", "Location: file:///etc/hostname\r\n");
        else if (target == "/exact")
            LoopbackHttpServer::send_response(socket, "200 OK", pattern_of(download_cap));
        else if (target == "/endless")
            stream_endlessly(socket);
        else if (target == "/silent")
            LoopbackHttpServer::read_until_closed(socket);
        else
            LoopbackHttpServer::send_response(socket, "500 Internal Server Error", "");
    }

    static void hop(int socket, int left)
    {
        if (left == 0) {
            LoopbackHttpServer::send_response(socket, "200 OK", "arrived");
            return;
        }
        LoopbackHttpServer::send_response(
            socket, "302 Found", "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
    }

    // A body with no length that goes on until the reader is gone.
    static void stream_endlessly(int socket)
    {
        if (!LoopbackHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            return;
        const auto block = pattern_of(65536 * 251); // Whole cycles of the pattern, so blocks join seamlessly.
        while (LoopbackHttpServer::send_all(socket, block)) { }
        stream_ended = true;
    }

    static inline std::atomic<bool> stream_ended { false };
    TemporaryFolder m_settings;
    testing_support::ScopedEnvironment m_environment;
    LoopbackHttpServer m_server { answer };
};

TEST_F(RealCurl, Answers)
{
    struct Case {
        std::string target;
        std::optional<std::string> body; // Nothing when the answer is the message.
    };
    const Case cases[] = {
        { "/body", pattern_of(1000) },
        { "/body?list=[1,2]&set={a}", pattern_of(1000) }, // Brackets and braces are no pattern for curl.
        { "/empty", std::string() },
        { "/missing", std::nullopt },
        { "/hop/5", "arrived" },
        { "/hop/6", std::nullopt },
        { "/to-file", std::nullopt }, // A redirect may not leave http and https.
        { "/exact", pattern_of(download_cap) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto result = download_url(m_server.url(c.target));
        if (c.body) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(text_of(*result), *c.body);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), "The website did not answer");
        }
    }
}

TEST_F(RealCurl, SendsTheAddressAsTypedWithOurUserAgent)
{
    auto address = m_server.url("/body?Case=Kept");
    address.replace(0, 4, "HtTp");
    auto result = download_url(address);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(text_of(*result), pattern_of(1000));
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/body?Case=Kept");
    EXPECT_NE(std::find(requests[0].header_lines.begin(), requests[0].header_lines.end(),
                  "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) Kelvor/0.1"),
        requests[0].header_lines.end());
}

TEST_F(RealCurl, EndlessBodyIsCutAtTheCapAndCurlEnds)
{
    // The cap, not the time limit, must end it: a slow machine (or a sanitized test server) may take longer
    // than the program's eight seconds to send 2 MiB.
    auto result = download_url(m_server.url("/endless"), 120s);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(text_of(*result), pattern_of(download_cap));
    // Once curl is gone, the server's writes fail.
    EXPECT_TRUE(testing_support::poll_until([] { return stream_ended.load(); }))
        << "the server could still write after curl was done";
}

TEST_F(RealCurl, SeveralAtOnceEachGetTheirOwnBody)
{
    std::vector<std::future<Result<std::vector<std::byte>>>> downloads;
    for (std::size_t index = 0; index < 6; ++index)
        downloads.push_back(std::async(std::launch::async, [&, size = 100'000 + index * 12'345] {
            return download_url(m_server.url("/sized/" + std::to_string(size)));
        }));
    for (std::size_t index = 0; index < downloads.size(); ++index) {
        auto result = downloads[index].get();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(text_of(*result), pattern_of(100'000 + index * 12'345, 3)) << "download " << index;
    }
}

TEST_F(RealCurl, SilentServerMeetsTheTimeLimit)
{
    // The program's limit is eight seconds; the same argument with a short one shows curl keeps to it.
    const auto limit = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto result = download_url(m_server.url("/silent"), limit);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The website did not answer");
    EXPECT_GE(took, limit);
    EXPECT_LT(took, 60s); // Ended by the limit: the silent server alone would never end it.
}

}
}
