#include "server/routes.h"

#include "server/phone_files.h"
#include "server/request_target.h"
#include "server/signed_request.h"
#include "util/utf8.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

namespace kelvor {
namespace {

struct PageFile {
    std::string_view path;
    std::string_view file_name;
    std::string_view content_type;
};

constexpr std::array page_files {
    PageFile { "/", "phone.html", "text/html; charset=utf-8" },
    PageFile { "/phone.css", "phone.css", "text/css; charset=utf-8" },
    PageFile { "/sign.js", "sign.js", "text/javascript; charset=utf-8" },
    PageFile { "/phone.js", "phone.js", "text/javascript; charset=utf-8" },
    PageFile { "/icon.png", "icon.png", "image/png" },
};

const PageFile* find_page_file(std::string_view path)
{
    for (const PageFile& page : page_files) {
        if (page.path == path)
            return &page;
    }
    return nullptr;
}

Response page_file(const PageFile& page)
{
    for (const EmbeddedFile& file : phone_files()) {
        if (file.name == page.file_name)
            return { status_ok, page.content_type, {}, file.bytes };
    }
    // The build embeds every page file, so this is only reached by a build that lost one.
    return plain_response(status_not_found);
}

Response json_response(std::string text)
{
    return { status_ok, content_type_json, std::move(text) };
}

Response hello(const ServerShared& state)
{
    // The session is 32 hex digits, so it goes into the JSON string without escaping.
    return json_response(
        R"({"session":")" + state.session() + R"(","now":)" + std::to_string(state.server_now_ms()) + "}");
}

Response deck(const ServerShared& state, std::string_view query)
{
    // 1. A phone that already shows this revision gets the revision alone, never the view again.
    const std::string current = std::to_string(state.view_revision());
    if (query == "have=" + current)
        return json_response(R"({"rev":)" + current + "}");
    // 2. Any other phone gets the view with its own revision, which a publish since step 1 may have
    //    raised. The view was checked when it was published; it goes out exactly as it was stored,
    //    straight from the shared bytes, which the answer holds until it is written.
    const PhoneViewState view = state.view();
    return { status_ok, content_type_json, R"({"rev":)" + std::to_string(view.revision) + R"(,"deck":)",
        std::as_bytes(std::span(*view.text)), view.text, "}" };
}

Response press(const ServerShared& state, std::span<const std::byte> body)
{
    const PressOutcome outcome = state.on_press()(utf8_lossy(body));
    return std::visit(
        [](const auto& value) -> Response {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, PressOutcome::Ran>)
                return json_response("{}");
            else if constexpr (std::is_same_v<Case, PressOutcome::NoSuchButton>)
                return plain_response(status_not_found);
            else
                return { status_conflict, content_type_text, value.message };
        },
        outcome.value);
}

// Every refusal of a signed route gets the same answer, so that a peer without the key learns nothing of
// which check failed. Each reason is named, so that a new one has to choose its answer here.
Response refused_signature(SignatureRefusal refusal)
{
    switch (refusal) {
    case SignatureRefusal::MissingHeader:
    case SignatureRefusal::BadTime:
    case SignatureRefusal::BadNonce:
    case SignatureRefusal::NoKey:
    case SignatureRefusal::WrongSignature:
    case SignatureRefusal::OutsideTimeWindow:
    case SignatureRefusal::SeenNonce:
        break;
    }
    return plain_response(status_unauthorized);
}

}

Response route_request(ServerShared& state, const RequestHead& head, std::span<const std::byte> body,
    const std::function<void()>& on_signed_request)
{
    // 1. Only the path chooses the route, compared as exact bytes; the query matters to "/deck" alone.
    const auto [path, query] = split_target(head.target);
    const bool is_get = head.method == "GET";
    // 2. The signed routes answer nothing but 401 to a request that fails its check.
    const bool is_press = head.method == "POST" && path == "/press";
    if (is_press || (is_get && path == "/deck")) {
        if (auto checked = check_signed_request(state, head, body); !checked)
            return refused_signature(checked.error());
        on_signed_request();
        return is_press ? press(state, body) : deck(state, query);
    }
    // 3. The unsigned ones.
    if (is_get && path == "/hello")
        return hello(state);
    if (const PageFile* page = find_page_file(path); is_get && page)
        return page_file(*page);
    return plain_response(status_not_found);
}

}
