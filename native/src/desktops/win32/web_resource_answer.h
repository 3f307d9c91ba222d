#pragma once

#include "config/packaged_config.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor::win32 {

// The answer that the web view's resource filter gives to one request of the page, in the parts that the
// view's response is made of.
struct WebResourceAnswer {
    int status { 0 };
    std::string reason;
    // Header lines, "Name: value", separated by CR LF.
    std::string headers;
    std::vector<std::byte> body;
};

// The answer to a request for `address`: the program's file that the path under `origin` names, with its
// content type and, on HTML files, the content security policy with the page's hash sources; 404 with a
// short text for an address under any other origin or a path that names no file.
WebResourceAnswer web_resource_answer(const PackagedConfig& config, std::string_view origin, std::string_view address);

}
