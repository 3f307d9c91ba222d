#include "failure_plan.h"

#include "record.h"
#include "text.h"

#include <string>

namespace kelvor::stand_in {

// E_ACCESSDENIED, as a runtime that may not use its data folder answers: a failure with a text of its own.
HRESULT planned_failure(std::string_view step)
{
    const std::string plan = "," + utf8(environment_variable(L"KELVOR_STAND_IN_FAIL").c_str()) + ",";
    if (plan.find("," + std::string(step) + ",") == std::string::npos)
        return S_OK;
    record("planned failure", { { "step", step } });
    return E_ACCESSDENIED;
}

HRESULT refusal(bool gone, const char* object, const char* step)
{
    if (gone) {
        record(std::string(object) + "." + step, { { "fault", "called after it was gone" } });
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    return planned_failure(step);
}

bool older_runtime()
{
    return !environment_variable(L"KELVOR_STAND_IN_OLD_RUNTIME").empty();
}

}
