/*
 * Drives read_request against scripted byte sources and checks either the parsed request or the
 * refusal it gives. Most tests are tables: each case names raw request text, a ScriptedSource
 * delivers it, and expect_read compares the outcome field by field with an Expected built by
 * refused, get or small lambdas. The source plays timed pieces of text and then ends sending,
 * falls silent or resets. It reports how many bytes the reader took and how much scripted time
 * passed, so tests can check where the reader stopped and when. Separate tables cover the head
 * rules, head and body limits, limits passed in, and the deadline and silence timeouts.
 */
#include "server/request_reader.h"

#include "scripted_source.h"

#include <gtest/gtest.h>

namespace kelvor {

// Lets gtest print a RequestRefusal by name in failure messages; gtest looks for a PrintTo in the
// value's own namespace.
void PrintTo(RequestRefusal refusal, std::ostream* out)
{
    // Indexed by the enumerator's underlying value, so the order of these names must match the
    // order in which the enum declares them.
    constexpr const char* names[] = { "CloseSilently", "BadRequest", "ContentTooLarge" };
    *out << names[static_cast<int>(refusal)];
}

namespace {

using namespace std::chrono_literals;
using test::ScriptedSource;
using Then = ScriptedSource::Then;

std::string body_text(const std::vector<std::byte>& body)
{
    // Views the body bytes as chars and copies them unchanged, so bytes that are not UTF-8 compare
    // exactly as they arrived.
    return { reinterpret_cast<const char*>(body.data()), body.size() };
}

// The request as the peer sends it all at once and then ends its sending.
tl::expected<Request, RequestRefusal> read_whole(std::string text)
{
    // A single piece at 0 ms, then the peer ends sending; the empty braces give read_request its
    // default timing.
    ScriptedSource source { { { 0ms, std::move(text) } }, Then::EndsSending };
    return read_request(source, {});
}

// What a case expects: a refusal, or these parts of the head and body.
struct Expected {
    // When set, a refusal is expected and expect_read ignores every other field.
    std::optional<RequestRefusal> refusal;
    std::string method, target;
    // Empty when the header is absent; an empty string means the header was present with no value.
    std::optional<std::string> time, nonce, sign;
    // The parsed Content-Length value, zero when none was sent.
    std::uint64_t content_length { 0 };
    // Body bytes as text; only the announced length is kept, as the "body longer than announced"
    // case shows.
    std::string body;
};

Expected refused(RequestRefusal refusal)
{
    // Fills only the refusal; the other fields stay empty because expect_read returns before
    // looking at them.
    return { refusal, {}, {}, {}, {}, {}, 0, {} };
}
Expected get(std::string target)
{
    // A GET with no signing headers, no Content-Length and no body, which is what most head-only
    // cases parse to.
    return { std::nullopt, "GET", std::move(target), {}, {}, {}, 0, {} };
}

void expect_read(const tl::expected<Request, RequestRefusal>& read, const Expected& expected)
{
    if (expected.refusal) {
        // gtest streams this message only when the assertion fails, that is when read holds a
        // Request, so read-> is valid there.
        ASSERT_FALSE(read.has_value()) << "read " << read->head.method << " " << read->head.target;
        EXPECT_EQ(read.error(), *expected.refusal);
        // A refused read has no head or body to compare.
        return;
    }
    // Likewise read.error() is evaluated only on failure, when read holds a refusal.
    ASSERT_TRUE(read.has_value()) << "refused as " << testing::PrintToString(read.error());
    EXPECT_EQ(read->head.method, expected.method);
    EXPECT_EQ(read->head.target, expected.target);
    EXPECT_EQ(read->head.time, expected.time);
    EXPECT_EQ(read->head.nonce, expected.nonce);
    EXPECT_EQ(read->head.sign, expected.sign);
    EXPECT_EQ(read->head.content_length, expected.content_length);
    EXPECT_EQ(body_text(read->body), expected.body);
}

TEST(ReadRequest, HeadTable)
{
    // Shared expectations for cases that check only the kind of refusal.
    const auto bad = refused(RequestRefusal::BadRequest);
    const auto too_large = refused(RequestRefusal::ContentTooLarge);
    const auto silent = refused(RequestRefusal::CloseSilently);
    // A GET of /deck whose only signing header is x-kv-time with this value.
    auto with_time = [](std::string time) {
        auto expected = get("/deck");
        expected.time = std::move(time);
        return expected;
    };
    auto with_body = [](std::string method, std::string body) {
        // The announced length equals the body size, so every case built with this must announce
        // exactly that many bytes, e.g. "button1" with Content-Length 7.
        Expected expected { std::nullopt, std::move(method), "/press", {}, {}, {}, body.size(), body };
        return expected;
    };
    struct Case {
        std::string name;
        std::string request;
        Expected expected;
    };
    // The rules these cases pin down: a line ends at LF, with any CRs before it dropped; the
    // request line needs two spaces, the method before the first and the target up to the second,
    // both kept as sent; header names match in any case but only up to the colon, values are
    // trimmed, and the last repeated signing header wins; Content-Length allows a plus, spaces and
    // leading zeros, once only; any Transfer-Encoding is refused; a head that is not UTF-8, or a
    // body cut short, closes silently.
    const Case cases[] = {
        { "CR LF line ends", "GET /hello HTTP/1.1\r\nHost: pc\r\n\r\n", get("/hello") },
        { "bare LF line ends", "GET /hello HTTP/1.1\nHost: pc\n\n", get("/hello") },
        { "mixed and repeated line ends", "GET /hello HTTP/1.1\r\r\nHost: pc\n\r\r\n", get("/hello") },
        { "one space only", "GET /\r\n\r\n", bad },
        { "trailing space", "GET / \r\n\r\n", get("/") },
        { "two spaces give an empty target", "GET  HTTP/1.1\r\n\r\n", get("") },
        { "no space at all", "GET\r\n\r\n", bad },
        { "a tab does not separate", "GET\t/ HTTP/1.1\r\n\r\n", bad },
        { "method and target kept as sent", "get /Phone.js?a=%41 x\r\n\r\n",
            { std::nullopt, "get", "/Phone.js?a=%41", {}, {}, {}, 0, {} } },
        { "blank first line", "\r\nGET / HTTP/1.1\r\n\r\n", bad },
        { "nothing at all", "", bad },
        { "ends before the blank line", "GET / HTTP/1.1\r\nHost: pc\r\n", bad },
        { "ends inside a line", "GET / HTTP/1.1\r\nHos", bad },
        { "a line of spaces is not blank", "GET / HTTP/1.1\r\n  \r\n", bad },
        { "upper-case header name", "GET /deck HTTP/1.1\r\nX-KV-TIME: 12\r\n\r\n", with_time("12") },
        { "space before the colon", "GET /deck HTTP/1.1\r\nx-kv-time : 12\r\n\r\n", get("/deck") },
        { "value trimmed of Unicode white space", "GET /deck HTTP/1.1\r\nx-kv-time:\t \xC2\xA0 12 \xE3\x80\x80\r\n\r\n",
            with_time("12") },
        { "empty value is present", "GET /deck HTTP/1.1\r\nx-kv-time:\r\n\r\n", with_time("") },
        { "the last of each signing header counts",
            "GET /deck HTTP/1.1\r\nx-kv-nonce: first\r\nX-Kv-Sign: s1\r\nx-kv-nonce: second\r\nx-kv-sign: s2\r\n"
            "x-kv-time: 1\r\nx-kv-time: 2\r\n\r\n",
            { std::nullopt, "GET", "/deck", "2", "second", "s2", 0, {} } },
        { "line without a colon ignored", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", get("/") },
        { "continuation line is an ordinary line", "GET /deck HTTP/1.1\r\n x-kv-time: 5\r\n\r\n", get("/deck") },
        { "content length with plus", "POST /press HTTP/1.1\r\nContent-Length: +7\r\n\r\nbutton1",
            with_body("POST", "button1") },
        { "content length with spaces", "POST /press HTTP/1.1\r\nContent-Length:  7 \r\n\r\nbutton1",
            with_body("POST", "button1") },
        { "content length with leading zeros", "POST /press HTTP/1.1\r\ncontent-length: 007\r\n\r\nbutton1",
            with_body("POST", "button1") },
        { "negative content length", "POST /press HTTP/1.1\r\nContent-Length: -7\r\n\r\nbutton1", bad },
        { "empty content length", "POST /press HTTP/1.1\r\nContent-Length:\r\n\r\n", bad },
        { "lone plus", "POST /press HTTP/1.1\r\nContent-Length: +\r\n\r\n", bad },
        { "hexadecimal content length", "POST /press HTTP/1.1\r\nContent-Length: 0x7\r\n\r\nbutton1", bad },
        { "space between digits", "POST /press HTTP/1.1\r\nContent-Length: 1 0\r\n\r\n", bad },
        { "two equal content lengths", "POST /press HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\nbutton1",
            bad },
        { "largest 64-bit content length", "POST /press HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n",
            too_large },
        { "content length over 64 bits", "POST /press HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", bad },
        { "transfer encoding of any value", "POST /press HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", bad },
        { "bad content length wins over a later transfer encoding",
            "POST /press HTTP/1.1\r\nContent-Length: 201\r\nTransfer-Encoding: chunked\r\n\r\n", bad },
        { "body of exactly the limit", "POST /press HTTP/1.1\r\nContent-Length: 200\r\n\r\n" + std::string(200, 'b'),
            with_body("POST", std::string(200, 'b')) },
        { "body one over the limit", "POST /press HTTP/1.1\r\nContent-Length: 201\r\n\r\n" + std::string(201, 'b'),
            too_large },
        { "body shorter than announced", "POST /press HTTP/1.1\r\nContent-Length: 10\r\n\r\nfive!", silent },
        { "body longer than announced", "POST /press HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef",
            with_body("POST", "abc") },
        { "GET with a body", "GET /press HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz", with_body("GET", "xyz") },
        { "body bytes are not text", "POST /press HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xFF\xFE",
            with_body("POST", "\xFF\xFE") },
        { "head line that is not UTF-8", "GET /\xFF HTTP/1.1\r\n\r\n", silent },
        { "header line that is not UTF-8", "GET / HTTP/1.1\r\nx: \xC3\r\n\r\n", silent },
    };
    // Each case reads from a fresh source, so nothing carries over between cases.
    for (const auto& c : cases) {
        // Names the failing case, since every case shares the loop body.
        SCOPED_TRACE(c.name);
        expect_read(read_whole(c.request), c.expected);
    }
}

TEST(ReadRequest, TooLargeBodyIsRefusedBeforeAnyBodyByteIsRead)
{
    // Announces 201 body bytes, one more than the default body limit, which the table shows
    // accepting 200.
    const std::string head = "POST /press HTTP/1.1\r\nContent-Length: 201\r\n\r\n";
    // The body comes 5 ms after the head, so the reader could only take it by asking for more
    // after the blank line.
    ScriptedSource source { { { 0ms, head }, { 5ms, std::string(201, 'b') } }, Then::EndsSending };
    expect_read(read_request(source, {}), refused(RequestRefusal::ContentTooLarge));
    // The reader took the head and nothing more: the refusal rests on Content-Length alone.
    EXPECT_EQ(source.bytes_given(), head.size());
}

// A head of `size` bytes: request line, one filler header, the blank line.
std::string head_of_size(std::size_t size, std::string_view line_end = "\r\n")
{
    const std::string request_line = "GET / HTTP/1.1" + std::string(line_end);
    const std::string start = request_line + "x-filler: ";
    // With "\r\n" the request line is 16 bytes, start is 26 and fixed is 30; a size of 100 then
    // gets 70 filler bytes and totals 26 + 70 + 2 + 2 = 100.
    const std::size_t fixed = start.size() + 2 * line_end.size();
    // size must be at least fixed bytes.
    return start + std::string(size - fixed, 'f') + std::string(line_end) + std::string(line_end);
}

TEST(ReadRequest, HeadLimitCountsEveryByteUpToTheBlankLine)
{
    struct Case {
        std::string name;
        std::string head;
        std::optional<RequestRefusal> refusal;
    };
    // A head of exactly head_limit bytes, which the first case shows is accepted.
    const std::string exact = head_of_size(head_limit);
    // Each over-limit case adds one byte at a different place: "GET /x" replaces the five bytes
    // "GET /", and "\r\r\n" replaces the final "\r\n". The last two keep the first head_limit - 2
    // bytes, which end with the filler line's end. They then put either a two-byte line or the
    // first two bytes of a three-byte character in the last two bytes of the limit.
    const Case cases[] = {
        { "exactly the limit", exact, std::nullopt },
        { "exactly the limit with bare LF", head_of_size(head_limit, "\n"), std::nullopt },
        { "one more byte in a header", head_of_size(head_limit + 1), RequestRefusal::BadRequest },
        { "one more byte in the blank line", exact.substr(0, exact.size() - 2) + "\r\r\n", RequestRefusal::BadRequest },
        { "one more byte in the request line", "GET /x" + exact.substr(5), RequestRefusal::BadRequest },
        // The limit ends the head right after a complete line: nothing is left for the blank line.
        { "limit used up at a line end", exact.substr(0, exact.size() - 2) + "x\n\r\n", RequestRefusal::BadRequest },
        // A character that the limit cuts in two is no text at all.
        { "limit cuts a character", exact.substr(0, head_limit - 2) + "\xE2\x82\xAC\r\n\r\n",
            RequestRefusal::CloseSilently },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_whole(c.head);
        // Only whether a refusal came and its kind are checked here, not the parsed fields.
        ASSERT_EQ(read.has_value(), !c.refusal);
        if (c.refusal) {
            EXPECT_EQ(read.error(), *c.refusal);
        }
    }
    // Checks the helper itself, so the cases built from exact really sit on the limit and one byte
    // past it.
    EXPECT_EQ(exact.size(), head_limit);
}

TEST(ReadRequest, LimitsPassedInReplaceThePhones)
{
    // Head limit first, body limit second: four times the default head limit and 100000 body
    // bytes.
    const RequestLimits larger { 4 * head_limit, 100000 };
    const RequestLimits smaller { 100, 3 };
    // A POST whose body is exactly the announced length.
    const auto post_of = [](std::size_t length) {
        return "POST /invoke HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"
            + std::string(length, 'b');
    };
    struct Case {
        std::string name;
        std::string request;
        RequestLimits limits;
        std::optional<RequestRefusal> refusal;
    };
    // The last case passes default-constructed limits, which behave like the defaults: a body one
    // byte past body_limit is too large.
    const Case cases[] = {
        { "a head over the phone's limit within a larger one", head_of_size(head_limit + 1), larger, std::nullopt },
        { "a head of exactly the larger limit", head_of_size(4 * head_limit), larger, std::nullopt },
        { "a head one byte over the larger limit", head_of_size(4 * head_limit + 1), larger,
            RequestRefusal::BadRequest },
        { "a head over a smaller limit", head_of_size(101), smaller, RequestRefusal::BadRequest },
        { "a body over the phone's limit within a larger one", post_of(body_limit + 1), larger, std::nullopt },
        { "a body of exactly the larger limit", post_of(100000), larger, std::nullopt },
        { "a body one byte over the larger limit", post_of(100001), larger, RequestRefusal::ContentTooLarge },
        { "a body over a smaller limit", post_of(4), smaller, RequestRefusal::ContentTooLarge },
        { "the phone's limits when none are passed", post_of(body_limit + 1), {}, RequestRefusal::ContentTooLarge },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source { { { 0ms, c.request } }, Then::EndsSending };
        // The third argument replaces the default limits for this read only.
        const auto read = read_request(source, {}, c.limits);
        ASSERT_EQ(read.has_value(), !c.refusal);
        if (c.refusal) {
            EXPECT_EQ(read.error(), *c.refusal);
            continue;
        }
        // Each request is read whole, and only that.
        EXPECT_EQ(source.bytes_given(), c.request.size());
        // The body length matches Content-Length even where it exceeds the default body limit.
        EXPECT_EQ(read->body.size(), read->head.content_length);
    }
}

TEST(ReadRequest, EveryHeaderLineIsKeptAsAField)
{
    const auto read = read_whole("POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Kelvor-Token:  t1 \r\n"
                                 "no colon\r\nORIGIN: http://a\r\nx-kelvor-token: t2\r\nX-Empty:\r\n"
                                 "Content-Length: 2\r\n\r\nhi");
    ASSERT_TRUE(read.has_value());
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : read->head.fields)
        fields.emplace_back(field.name, field.value);
    // Names come back lower-cased and values trimmed, in the order sent; duplicates are kept, and
    // the line without a colon adds no field.
    EXPECT_EQ(fields,
        (std::vector<std::pair<std::string, std::string>> { { "host", "127.0.0.1" }, { "x-kelvor-token", "t1" },
            { "origin", "http://a" }, { "x-kelvor-token", "t2" }, { "x-empty", "" }, { "content-length", "2" } }));
    // last_field gives the later of the two tokens, an empty string for a header sent empty, and
    // nullopt for one never sent.
    EXPECT_EQ(last_field(read->head, "x-kelvor-token"), "t2");
    EXPECT_EQ(last_field(read->head, "origin"), "http://a");
    EXPECT_EQ(last_field(read->head, "x-empty"), "");
    EXPECT_EQ(last_field(read->head, "cookie"), std::nullopt);
}

TEST(ReadRequest, BytesThatCameWithTheHeadServeTheBody)
{
    // Head and body in one piece, then a second piece the reader must not need.
    ScriptedSource source { { { 0ms, "POST /press HTTP/1.1\r\nContent-Length: 4\r\n\r\nb1b2" }, { 0ms, "GET /" } },
        Then::EndsSending };
    // With Content-Length 4 the body is the bytes already buffered after the blank line; the
    // reader needs nothing from the second piece.
    const auto read = read_request(source, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(body_text(read->body), "b1b2");
}

TEST(ReadRequest, BytesArrivingInPiecesReadAlike)
{
    const std::string request = "POST /press HTTP/1.1\r\nX-Kv-Nonce: abc\r\nContent-Length: 5\r\n\r\nhello";
    std::deque<ScriptedSource::Step> one_byte_each;
    // Each byte is its own step 1 ms after the last, so every line end and the blank line arrive
    // apart from what comes before them.
    for (char byte : request)
        one_byte_each.push_back({ 1ms, std::string(1, byte) });
    // Falling silent afterwards means a reader that waited for one byte past the body would meet
    // silence instead of finishing.
    ScriptedSource source { one_byte_each, Then::FallsSilent };
    const auto read = read_request(source, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->head.nonce, "abc");
    EXPECT_EQ(body_text(read->body), "hello");
}

// Timing: every case runs on the scripted source's clock, with the default ten seconds for the whole
// request and for any one wait.
TEST(ReadRequest, DeadlineAndSilenceTable)
{
    using Steps = std::deque<ScriptedSource::Step>;
    const std::string line = "GET / HTTP/1.1\r\n";
    // A head announcing four body bytes, for the cases that time the body.
    const std::string post = "POST /press HTTP/1.1\r\nContent-Length: 4\r\n\r\n";
    // Sends the text one byte per step, each byte gap after the one before.
    auto trickle = [](std::string text, std::chrono::milliseconds gap) {
        Steps steps;
        for (char byte : text)
            steps.push_back({ gap, std::string(1, byte) });
        return steps;
    };
    struct Case {
        std::string name;
        Steps steps;
        // What the source does once its steps run out.
        Then then;
        std::optional<RequestRefusal> refusal;
        // The scripted clock when read_request returns; each step's delay counts from the step
        // before.
        std::chrono::milliseconds ends_at;
    };
    // Step delays add up: 500 ms then 9500 ms puts the blank line at exactly 10 s. Ten seconds
    // with no byte closes silently. Reaching the whole-request deadline while bytes keep coming
    // gives BadRequest. When both fall due at once, as with a byte at 0 ms and nothing until 10 s,
    // silence wins. A reset closes silently at once.
    const Case cases[] = {
        { "silent from the start", {}, Then::FallsSilent, RequestRefusal::CloseSilently, 10000ms },
        { "silent after the request line", { { 2000ms, line } }, Then::FallsSilent, RequestRefusal::BadRequest,
            10000ms },
        { "one header line every 9 s", { { 0ms, line }, { 9000ms, "a: 1\r\n" }, { 9000ms, "b: 2\r\n" } },
            Then::FallsSilent, RequestRefusal::BadRequest, 10000ms },
        { "a byte a second inside one line", trickle("GET /" + std::string(50, 'a'), 1000ms), Then::FallsSilent,
            RequestRefusal::BadRequest, 10000ms },
        { "blank line at exactly 10 s", { { 500ms, line }, { 9500ms, "\r\n" } }, Then::FallsSilent, std::nullopt,
            10000ms },
        { "blank line just after 10 s", { { 500ms, line }, { 9501ms, "\r\n" } }, Then::FallsSilent,
            RequestRefusal::BadRequest, 10000ms },
        // Ten seconds without a byte is silence, whatever the deadline says.
        { "nothing after the request line for 10 s", { { 0ms, line }, { 10001ms, "\r\n" } }, Then::FallsSilent,
            RequestRefusal::CloseSilently, 10000ms },
        { "head and body within 10 s", { { 0ms, post }, { 9999ms, "b1b2" } }, Then::FallsSilent, std::nullopt, 9999ms },
        { "body trickled past 10 s", { { 0ms, post }, { 3000ms, "b" }, { 3000ms, "1" }, { 3000ms, "b" } },
            Then::FallsSilent, RequestRefusal::BadRequest, 10000ms },
        { "body never sent", { { 0ms, post } }, Then::FallsSilent, RequestRefusal::CloseSilently, 10000ms },
        { "reset during the head", { { 0ms, "GET / HT" } }, Then::Resets, RequestRefusal::CloseSilently, 0ms },
        { "reset during the body", { { 0ms, post + "b1" } }, Then::Resets, RequestRefusal::CloseSilently, 0ms },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source { c.steps, c.then };
        const auto read = read_request(source, {});
        ASSERT_EQ(read.has_value(), !c.refusal);
        if (c.refusal) {
            EXPECT_EQ(read.error(), *c.refusal);
        }
        // Checks when the reader gave up or finished, not only how.
        EXPECT_EQ(source.elapsed(), c.ends_at);
    }
}

TEST(ReadRequest, ShortSilenceTimeOutClosesBeforeTheDeadline)
{
    // The blank line comes 5 s after the request line, past the 3 s wait but inside the 10 s
    // deadline.
    ScriptedSource source { { { 0ms, "GET / HTTP/1.1\r\n" }, { 5000ms, "\r\n" } }, Then::EndsSending };
    const auto read = read_request(source, { .request_deadline = 10000ms, .io_timeout = 3000ms });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), RequestRefusal::CloseSilently);
    // The reader stops when the shorter wait runs out, at 3 s rather than at 5 s or 10 s.
    EXPECT_EQ(source.elapsed(), 3000ms);
}

}
}
