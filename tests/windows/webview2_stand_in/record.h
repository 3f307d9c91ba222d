#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace kelvor::stand_in {

// The thread that made the environment, where the runtime calls the host and the host must call it.
void set_ui_thread();

// Records one call of the host or one thing the page did, as a JSON line to the test:
// {"n": sequence, "thread": "ui" | "other" | "unknown", "event": what, ...details}.
void record(const std::string& what, nlohmann::json details = nlohmann::json::object());

}
