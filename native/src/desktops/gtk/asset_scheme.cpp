/*
 * Answers WebKit's requests on the program's scheme from the packaged asset table. serve keeps
 * only addresses under the program's origin and asks serve_asset for the path. It then finishes
 * the request with a 200 response, or with an error. The registered configuration is read on every
 * request, so it must outlive the web context.
 */
#include "desktops/gtk/asset_scheme.h"

#include "config/app_origin.h"
#include "config/asset_serving.h"
#include "config/own_address.h"
#include "platform/linux/gobject_ptr.h"

#include <libsoup/soup.h>

#include <cstring>
#include <string>

namespace kelvor::gtk {

namespace {

void refuse(WebKitURISchemeRequest* request, const std::string& why)
{
    // Every refusal, whether a foreign address, a missing file or a thrown error, reaches WebKit
    // as a not-found I/O error carrying `why`.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void respond(WebKitURISchemeRequest* request, AssetResponse asset)
{
    auto size = asset.body.size();
    // g_bytes_new copies the body, so the stream no longer needs `asset`; the local reference goes
    // once the stream holds its own.
    GBytes* bytes = g_bytes_new(asset.body.data(), size);
    const platform::GObjectPtr<GInputStream> stream { g_memory_input_stream_new_from_bytes(bytes) };
    g_bytes_unref(bytes);
    const platform::GObjectPtr<WebKitURISchemeResponse> owned_response { webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(size)) };
    auto* response = owned_response.get();
    std::string content_type(asset.content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    // Only HTML answers carry a policy, so other files get just the content type header.
    if (asset.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    try {
        const auto& config = *static_cast<const PackagedConfig*>(data);
        auto path = own_path(webkit_uri_scheme_request_get_uri(request), app_origin);
        if (!path)
            return refuse(request, "not one of the program's own files");
        auto asset = serve_asset(config.assets, config.content_security_policy, *path);
        if (!asset)
            return refuse(request, "the program holds no file " + std::string(*path));
        respond(request, std::move(*asset));
    } catch (...) {
        // Nothing may be thrown back into WebKit; a request that fails this way gets no file.
        refuse(request, "the file could not be served");
    }
}

}

void register_asset_scheme(WebKitWebContext* context, const PackagedConfig& config)
{
    std::string scheme(app_scheme);
    // The handler only reads the configuration through this pointer, and with no destroy function
    // the context never frees it.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), serve, const_cast<PackagedConfig*>(&config), nullptr);
}

}
