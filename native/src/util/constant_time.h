#pragma once

#include <string_view>

namespace kelvor {

// Whether the two texts are equal, found by looking at every byte whatever the differences, so that the
// time taken does not tell an attacker how many leading characters of a forged secret were right. Only
// the length may show.
bool equal_in_constant_time(std::string_view given, std::string_view expected);

}
