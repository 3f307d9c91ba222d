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

}
