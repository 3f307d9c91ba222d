#pragma once

#include <string>

namespace kelvor {

// Why `Shell::run` could not run the program to an exit.
struct RunFailure {
    enum class Stage {
        Build, // The application could not be built or run (no display, for example).
        Setup, // The setup hook failed; `message` is the complete fatal-error text.
    };
    Stage stage { Stage::Build };
    std::string message;
};

// The fatal-error text of a failed run, as the program records it and shows it.
inline std::string run_failure_text(const RunFailure& failure)
{
    if (failure.stage == RunFailure::Stage::Setup)
        return failure.message;
    return "Kelvor could not start: " + failure.message;
}

}
