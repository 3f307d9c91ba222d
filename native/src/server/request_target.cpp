/*
 * Splits a target at its first "?" into path and query, both views into the caller's text.
 */
#include "server/request_target.h"

namespace kelvor {

std::pair<std::string_view, std::string_view> split_target(std::string_view target)
{
    const auto question_mark = target.find('?');
    if (question_mark == std::string_view::npos)
        return { target, {} };
    // For example, "/deck?have=3?x" gives "/deck" and "have=3?x": any later "?" stays in the
    // query.
    return { target.substr(0, question_mark), target.substr(question_mark + 1) };
}

}
