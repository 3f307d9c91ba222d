/*
 * Compares two texts by OR-ing the XOR of every byte pair into one value, which stays zero only
 * when all pairs match.
 */
#include "util/constant_time.h"

#include <cstddef>

namespace kelvor {

bool equal_in_constant_time(std::string_view given, std::string_view expected)
{
    if (given.size() != expected.size())
        return false;
    unsigned difference = 0;
    for (std::size_t index = 0; index < given.size(); ++index)
        difference |= static_cast<unsigned char>(given[index]) ^ static_cast<unsigned char>(expected[index]);
    return difference == 0;
}

}
