#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvor::testing_x {

// How many clients the X server on the display has connected now, through its X-Resource extension; the
// count includes the connection that asks and the server's own. Nothing when the server cannot tell.
std::optional<std::size_t> count_x_clients(const std::string& display_name);

}
