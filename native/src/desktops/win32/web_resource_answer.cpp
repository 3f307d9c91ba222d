/*
 * Turns a web-view request address into a response: own_path picks the path under the origin,
 * serve_asset finds the file and its policy, and any miss becomes a plain-text 404 whose body is
 * the reason's bytes.
 */
#include "desktops/win32/web_resource_answer.h"

#include "config/asset_serving.h"
#include "config/own_address.h"

#include <utility>

namespace kelvor::win32 {

namespace {

WebResourceAnswer not_found(std::string_view why)
{
    const auto* text = reinterpret_cast<const std::byte*>(why.data());
    return WebResourceAnswer { 404, "Not Found", "Content-Type: text/plain; charset=utf-8",
        std::vector<std::byte>(text, text + why.size()) };
}

}

WebResourceAnswer web_resource_answer(const PackagedConfig& config, std::string_view origin, std::string_view address)
{
    auto path = own_path(address, origin);
    if (!path)
        return not_found("not one of the program's own files");
    auto asset = serve_asset(config.assets, config.content_security_policy, *path);
    if (!asset)
        return not_found("the program holds no file " + std::string(*path));
    WebResourceAnswer answer { 200, "OK", "Content-Type: " + std::string(asset->content_type), std::move(asset->body) };
    // Only when serve_asset supplied a policy; the CR LF joins it to the Content-Type line.
    if (asset->content_security_policy)
        answer.headers += "\r\nContent-Security-Policy: " + *asset->content_security_policy;
    return answer;
}

}
