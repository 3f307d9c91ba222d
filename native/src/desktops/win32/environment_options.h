#pragma once

#include "desktops/win32/com_ptr.h"

#include <WebView2.h>

#include <string>

namespace kelvor::win32 {

// The options of the web view's environment: the program's own scheme (the scheme of its origin, whose
// addresses have a host part, as "kelvor://app/…"), registered so that the view loads its addresses as web
// pages whose requests the resource filter answers; and `target_version`, the oldest runtime that the
// environment accepts.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::wstring& scheme, const std::wstring& target_version);

}
