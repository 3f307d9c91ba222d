/*
 * Builds the settings object: it offers only the first settings interface when older_runtime() is
 * true, and versions one through five otherwise.
 */
#include "settings.h"

#include "failure_plan.h"

namespace kelvor::stand_in {

namespace {

std::vector<const IID*> offered_settings()
{
    if (older_runtime())
        return { &IID_ICoreWebView2Settings };
    return { &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
        &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5 };
}

}

Settings::Settings()
    : Object("Settings", offered_settings())
{
}

}
