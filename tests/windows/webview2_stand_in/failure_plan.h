#pragma once

#include <windows.h>

#include <string_view>

namespace kelvor::stand_in {

// The steps the test asks to fail, named in KELVOR_STAND_IN_FAIL (separated by commas): "version",
// "environment", "environment-completion", "environment-again" (a second environment, after the browser's
// exit), "controller", "controller-completion", "web-view", "settings", "add_<Event>", "filter", "bridge",
// "bridge-completion". The answer for a planned step is a failure the record names; S_OK otherwise.
HRESULT planned_failure(std::string_view step);

// What a call of `object` for `step` answers: "invalid state" once the object is `gone` (recorded as a
// fault of the host's), else as planned_failure.
HRESULT refusal(bool gone, const char* object, const char* step);

// Whether the test stands in for an older runtime (KELVOR_STAND_IN_OLD_RUNTIME set), which offers only the
// first version of each interface.
bool older_runtime();

}
