/*
 * Tests check_signed_request against a ServerShared whose fake clock reads 50000 ms and whose key
 * is key_of(1). Each request starts as a Draft, is signed the way a phone signs it (an OpenSSL
 * HMAC-SHA256 over the session and the draft's fields), and may then be altered to show what
 * reached the server instead. The table pairs each case with acceptance or a refusal reason. An
 * accepted check spends the nonce and marks the phone connected. The other tests cover a foreign
 * key or session, an empty or replaced key, nonce letter case, a replay aging out, and concurrent
 * checks.
 */
#include "server/signed_request.h"

#include "fake_clock.h"
#include "openssl_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

namespace kelvor {

// Names the reasons in failure messages.
void PrintTo(SignatureRefusal refusal, std::ostream* out)
{
    // The array is indexed by the enum's integer value, so the names must stay in the order
    // SignatureRefusal declares its values.
    constexpr const char* names[]
        = { "MissingHeader", "BadTime", "BadNonce", "NoKey", "WrongSignature", "OutsideTimeWindow", "SeenNonce" };
    *out << names[static_cast<int>(refusal)];
}

namespace {

using namespace std::chrono_literals;

const std::string session = "5e55105e55105e55105e55105e55105e";
// 32 lowercase hex digits, the length the table shows to be the only one accepted (31 and 33 are
// refused).
const std::string nonce = "00112233445566778899aabbccddeeff";
// The clock is set here, so the ±20000 ms window cases land on 30000 and 70000 without going below
// zero.
constexpr std::uint64_t server_time = 50000;

std::vector<std::byte> key_of(unsigned fill)
{
    return std::vector<std::byte>(32, static_cast<std::byte>(fill));
}

// What a phone would send, before it is signed.
struct Draft {
    // The defaults alone make the accepted "GET as the phone sends it" case.
    std::string method { "GET" };
    std::string target { "/deck?have=3" };
    std::string time { std::to_string(server_time) };
    std::string nonce { kelvor::nonce };
    std::string body;
};

// The signature a correct phone makes, computed by OpenSSL so that the check is not tested against itself.
std::string phone_signature(const Draft& draft, std::span<const std::byte> key, const std::string& signed_session)
{
    // The fields are joined by line feeds in this order, with the body last and unterminated, so a
    // body holding line feeds or zero bytes is still covered byte for byte. The time is signed as
    // its text, so "+50000" only passes if it was signed with the plus.
    auto text = signed_session + "\n" + draft.method + "\n" + draft.target + "\n" + draft.time + "\n" + draft.nonce
        + "\n" + draft.body;
    return openssl_hmac_sha256_hex(key, std::as_bytes(std::span(text)));
}

// A request as the server reads it: the draft's head and body with the phone's signature.
struct Request {
    // head.time, head.nonce and head.sign are optional, since cases reset them to show a missing
    // header.
    RequestHead head;
    std::string body;
};

Request signed_request(
    const Draft& draft, std::span<const std::byte> key = key_of(1), const std::string& signed_session = session)
{
    // The announced body length comes from the draft, so an after_signing edit to the body leaves
    // the length the phone signed.
    RequestHead head { draft.method, draft.target, draft.time, draft.nonce, phone_signature(draft, key, signed_session),
        draft.body.size() };
    return { std::move(head), draft.body };
}

tl::expected<void, SignatureRefusal> check(ServerShared& state, const Request& request)
{
    return check_signed_request(state, request.head, std::as_bytes(std::span(request.body)));
}

// What the check answered: nothing for an accepted request, else why it was refused.
using Outcome = std::optional<SignatureRefusal>;
// Accepted is an empty optional and a refusal holds its reason, so EXPECT_EQ can compare outcomes
// directly and print the reason through PrintTo.
constexpr Outcome accepted = std::nullopt;
constexpr Outcome refused(SignatureRefusal why)
{
    return why;
}

Outcome outcome(ServerShared& state, const Request& request)
{
    auto checked = check(state, request);
    return checked ? accepted : Outcome(checked.error());
}

// A server whose clock reads `server_time` and whose key is key_of(1).
struct Server {
    FakeClock clock;
    std::shared_ptr<ServerShared> state;

    explicit Server(std::vector<std::byte> key = key_of(1))
        : state(new_server_shared(
            std::move(key), session, [](const std::string&) { return PressOutcome::ran(); }, clock.clock()))
    {
        // The advance comes after the state is built, because server time counts from
        // construction; advancing first would leave server_now_ms at 0.
        clock.advance(std::chrono::milliseconds(server_time));
    }
};

std::string to_upper(std::string text)
{
    // Each char is passed to toupper as unsigned char, since a negative char value is undefined
    // for toupper.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

struct Case {
    std::string name;
    std::function<void(Draft&)> before_signing; // What the phone signed.
    std::function<void(Request&)> after_signing; // What reached the server instead.
    Outcome outcome;
};

void keep_draft(Draft&)
{
}
void keep_request(Request&)
{
}

// Boundary worked numbers: the window is inclusive at ±20000 ms of 50000, so 30000 and 70000 pass
// and 29999 and 70001 fail. "18446744073709601616" is 2^64 + 50000 and would wrap to exactly
// server_time, so BadTime shows that overflow is refused rather than wrapped. By contrast, 2^64 −
// 1 parses and is only outside the window. Signature cases show the hex must match exactly, case
// included.
const Case cases[] = {
    { "GET as the phone sends it", keep_draft, keep_request, accepted },
    { "POST with a body",
        [](Draft& d) {
            d.method = "POST";
            d.target = "/press";
            d.body = "b12";
        },
        keep_request, accepted },
    { "GET carrying a body is signed over it", [](Draft& d) { d.body = "extra"; }, keep_request, accepted },
    { "body with a line feed and a zero byte", [](Draft& d) { d.body = std::string("a\n\0b", 4); }, keep_request,
        accepted },
    { "no time header", keep_draft, [](Request& r) { r.head.time.reset(); }, refused(SignatureRefusal::MissingHeader) },
    { "no nonce header", keep_draft, [](Request& r) { r.head.nonce.reset(); },
        refused(SignatureRefusal::MissingHeader) },
    { "no sign header", keep_draft, [](Request& r) { r.head.sign.reset(); }, refused(SignatureRefusal::MissingHeader) },
    { "empty sign", keep_draft, [](Request& r) { r.head.sign = ""; }, refused(SignatureRefusal::WrongSignature) },

    { "time with a plus, signed with it", [](Draft& d) { d.time = "+" + d.time; }, keep_request, accepted },
    { "time with a plus, signed without it", keep_draft, [](Request& r) { r.head.time = "+" + *r.head.time; },
        refused(SignatureRefusal::WrongSignature) },
    { "time with leading zeros", [](Draft& d) { d.time = "000" + d.time; }, keep_request, accepted },
    { "empty time", [](Draft& d) { d.time = ""; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "lone plus", [](Draft& d) { d.time = "+"; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "lone minus", [](Draft& d) { d.time = "-"; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "negative time", [](Draft& d) { d.time = "-" + d.time; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "two plus signs", [](Draft& d) { d.time = "++" + d.time; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "time followed by letters", [](Draft& d) { d.time += "ms"; }, keep_request, refused(SignatureRefusal::BadTime) },
    { "time above 64 bits", [](Draft& d) { d.time = "18446744073709551616"; }, keep_request,
        refused(SignatureRefusal::BadTime) },
    { "time above 64 bits that wraps into the window", [](Draft& d) { d.time = "18446744073709601616"; }, keep_request,
        refused(SignatureRefusal::BadTime) },
    { "largest time, outside the window", [](Draft& d) { d.time = "18446744073709551615"; }, keep_request,
        refused(SignatureRefusal::OutsideTimeWindow) },

    { "nonce of 31 digits", [](Draft& d) { d.nonce.pop_back(); }, keep_request, refused(SignatureRefusal::BadNonce) },
    { "nonce of 33 digits", [](Draft& d) { d.nonce += "0"; }, keep_request, refused(SignatureRefusal::BadNonce) },
    { "nonce with a g", [](Draft& d) { d.nonce[5] = 'g'; }, keep_request, refused(SignatureRefusal::BadNonce) },
    { "empty nonce", [](Draft& d) { d.nonce = ""; }, keep_request, refused(SignatureRefusal::BadNonce) },
    { "upper-case nonce", [](Draft& d) { d.nonce = to_upper(d.nonce); }, keep_request, accepted },

    { "upper-case signature", keep_draft, [](Request& r) { r.head.sign = to_upper(*r.head.sign); },
        refused(SignatureRefusal::WrongSignature) },
    { "signature of 63 digits", keep_draft, [](Request& r) { r.head.sign->pop_back(); },
        refused(SignatureRefusal::WrongSignature) },
    { "signature of 65 digits", keep_draft, [](Request& r) { *r.head.sign += "0"; },
        refused(SignatureRefusal::WrongSignature) },
    { "signature with its last digit changed", keep_draft,
        [](Request& r) { r.head.sign->back() = r.head.sign->back() == '0' ? '1' : '0'; },
        refused(SignatureRefusal::WrongSignature) },

    { "20000 ms early", [](Draft& d) { d.time = std::to_string(server_time - 20000); }, keep_request, accepted },
    { "20000 ms late", [](Draft& d) { d.time = std::to_string(server_time + 20000); }, keep_request, accepted },
    { "20001 ms early", [](Draft& d) { d.time = std::to_string(server_time - 20001); }, keep_request,
        refused(SignatureRefusal::OutsideTimeWindow) },
    { "20001 ms late", [](Draft& d) { d.time = std::to_string(server_time + 20001); }, keep_request,
        refused(SignatureRefusal::OutsideTimeWindow) },

    { "query is signed", [](Draft& d) { d.target = "/deck?have=4"; },
        [](Request& r) { r.head.target = "/deck?have=3"; }, refused(SignatureRefusal::WrongSignature) },
    { "method is signed as sent", keep_draft, [](Request& r) { r.head.method = "get"; },
        refused(SignatureRefusal::WrongSignature) },
    { "nonce is signed", keep_draft, [](Request& r) { r.head.nonce = "ffeeddccbbaa99887766554433221100"; },
        refused(SignatureRefusal::WrongSignature) },
    { "body is signed", [](Draft& d) { d.body = "b1"; }, [](Request& r) { r.body = "b2"; },
        refused(SignatureRefusal::WrongSignature) },
    { "body is not optional", [](Draft& d) { d.body = "b1"; }, [](Request& r) { r.body.clear(); },
        refused(SignatureRefusal::WrongSignature) },
};

// The order matters: edit the draft, sign it with the given key and session, then tamper with the
// signed request.
Request request_for(const Case& c, std::span<const std::byte> key = key_of(1), const std::string& with = session)
{
    Draft draft;
    c.before_signing(draft);
    auto request = signed_request(draft, key, with);
    c.after_signing(request);
    return request;
}

TEST(CheckSignedRequest, Table)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so no nonce spent by an earlier case can turn a later one
        // into SeenNonce.
        Server server;
        auto request = request_for(c);
        EXPECT_EQ(outcome(*server.state, request), c.outcome);
        EXPECT_EQ(server.state->phone_connected(), c.outcome == accepted);
        // An accepted request is spent; a refused one recorded nothing, so the phone's correct request
        // with the same nonce still passes.
        if (c.outcome == accepted) {
            EXPECT_EQ(outcome(*server.state, request), refused(SignatureRefusal::SeenNonce)) << "replayed";
            continue;
        }
        // The default draft reuses the case's nonce unless the case changed it, so passing here
        // shows the refused check recorded no nonce and set no contact.
        EXPECT_TRUE(check(*server.state, signed_request(Draft {})));
    }
}

TEST(CheckSignedRequest, RefusesWhatIsSignedForAnotherKeyOrSession)
{
    for (const auto& c : cases) {
        if (c.outcome != accepted)
            continue;
        SCOPED_TRACE(c.name);
        Server server;
        const auto wrong = refused(SignatureRefusal::WrongSignature);
        // Both checks run on one server; because a refusal records nothing, the second is also
        // refused for its signature, not as SeenNonce.
        EXPECT_EQ(outcome(*server.state, request_for(c, key_of(2))), wrong);
        EXPECT_EQ(outcome(*server.state, request_for(c, key_of(1), "0123456789abcdef0123456789abcdef")), wrong);
        EXPECT_FALSE(server.state->phone_connected());
    }
}

TEST(CheckSignedRequest, EmptyKeyRefusesEverything)
{
    // The key is empty, so every request is refused as NoKey, whether it was signed with the empty
    // key or a real one.
    Server server(std::vector<std::byte> {});
    EXPECT_EQ(outcome(*server.state, signed_request(Draft {}, {})), refused(SignatureRefusal::NoKey));
    EXPECT_EQ(outcome(*server.state, signed_request(Draft {}, key_of(1))), refused(SignatureRefusal::NoKey));
    EXPECT_FALSE(server.state->phone_connected());
}

TEST(CheckSignedRequest, NewKeyRefusesTheOldOne)
{
    Server server;
    Draft first;
    ASSERT_TRUE(check(*server.state, signed_request(first)));
    server.state->set_key(key_of(3));
    EXPECT_FALSE(server.state->phone_connected());

    Draft second;
    // A different nonce, so the refusal under the old key is about the signature and not a spent
    // nonce.
    second.nonce = "0000000000000000000000000000000a";
    EXPECT_FALSE(check(*server.state, signed_request(second, key_of(1))));
    EXPECT_FALSE(server.state->phone_connected());
    // The same nonce passes once signed with the new key, because the refusal just before recorded
    // nothing.
    EXPECT_TRUE(check(*server.state, signed_request(second, key_of(3))));
    EXPECT_TRUE(server.state->phone_connected());
}

TEST(CheckSignedRequest, NonceCaseMakesAnotherNonce)
{
    Server server;
    Draft upper;
    upper.nonce = to_upper(nonce);
    // The upper-case nonce is spent under its own text, so the default lower-case one is still
    // fresh afterwards.
    EXPECT_TRUE(check(*server.state, signed_request(upper)));
    EXPECT_FALSE(check(*server.state, signed_request(upper)));
    EXPECT_TRUE(check(*server.state, signed_request(Draft {})));
}

TEST(CheckSignedRequest, ReplayIsRefusedAsSeenThenAsStale)
{
    Server server;
    auto request = signed_request(Draft {});
    ASSERT_TRUE(check(*server.state, request));
    // Now 69000 ms: the time 50000 is 19000 ms off, inside the window, and the nonce is 19000 ms
    // into its 40000 ms memory.
    server.clock.advance(19s);
    // Inside the window: the nonce is remembered.
    EXPECT_EQ(outcome(*server.state, request), refused(SignatureRefusal::SeenNonce));
    // Now 99000 ms: the nonce stamped at 50000 is 49000 ms old and pruned, but the time is also
    // 49000 ms off the clock.
    server.clock.advance(30s);
    // The nonce is forgotten by now, but the time is stale.
    EXPECT_EQ(outcome(*server.state, request), refused(SignatureRefusal::OutsideTimeWindow));

    // The same nonce with a fresh time is a new request once the memory has let it go.
    Draft fresh;
    // 99000 ms, within the window and with the nonce free again.
    fresh.time = std::to_string(server.state->server_now_ms());
    EXPECT_TRUE(check(*server.state, signed_request(fresh)));
}

TEST(CheckSignedRequest, RequestsArrivingTogetherAreAcceptedOnce)
{
    constexpr int thread_count = 16;
    Server server;
    auto request = signed_request(Draft {});
    std::atomic<int> accepted { 0 };
    // All 16 threads are released at once with the same signed request, so exactly one acceptance
    // shows that checking and recording the nonce happen as one step.
    std::barrier start(thread_count);
    std::vector<std::thread> threads;
    for (int index = 0; index < thread_count; ++index) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            if (check(*server.state, request))
                ++accepted;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_TRUE(server.state->phone_connected());
}

TEST(CheckSignedRequest, DistinctNoncesArrivingTogetherAreAllAccepted)
{
    constexpr int thread_count = 16;
    constexpr int requests_per_thread = 20;
    Server server;
    std::atomic<int> accepted { 0 };
    // One extra participant lets the main thread start its key replacements together with the
    // workers.
    std::barrier start(thread_count + 1);
    std::vector<std::thread> threads;
    for (int index = 0; index < thread_count; ++index) {
        threads.emplace_back([&, index] {
            std::vector<Request> requests;
            for (int number = 0; number < requests_per_thread; ++number) {
                Draft draft;
                // For example, thread 3 with request 7 gives 67, padded to "0067", which replaces
                // the nonce's first four digits. Tags run 0 to 319, so four digits always suffice
                // and all 320 nonces differ.
                auto tag = std::to_string(index * requests_per_thread + number);
                tag.insert(0, 4 - tag.size(), '0'); // Fixed width, so that no two tags make one nonce.
                draft.nonce.replace(0, tag.size(), tag);
                requests.push_back(signed_request(draft));
            }
            start.arrive_and_wait();
            for (const auto& request : requests) {
                if (check(*server.state, request))
                    ++accepted;
            }
        });
    }
    // The key changes to the same key while the checks run, so key copies race with the replacement.
    start.arrive_and_wait();
    for (int round = 0; round < 50; ++round) {
        // The replacement key equals the signing key, so every check should still pass however it
        // interleaves with the replacement.
        server.state->set_key(key_of(1));
        (void)server.state->phone_connected(); // Read only to race with the checks that set it.
    }
    for (auto& thread : threads)
        thread.join();
    // All requests carry the fixed time 50000 on a clock that does not move, so none can fall
    // outside the window.
    EXPECT_EQ(accepted.load(), thread_count * requests_per_thread);
}

}
}
