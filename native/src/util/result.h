#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace kelvor {

// A value, or the sentence that says why there is none. Result<void> when there is no value.
template <typename T> using Result = tl::expected<T, std::string>;

// The failure side of a Result, from the sentence that explains it.
inline tl::unexpected<std::string> fail(std::string what)
{
    return tl::make_unexpected(std::move(what));
}

}

// Declares `name` from a Result, or returns its error from the enclosing function. `name` is the name of the
// variable declared, which cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRY_ASSIGN(name, expression)                                                                                   \
    auto name##_result = (expression);                                                                                 \
    if (!name##_result)                                                                                                \
        return ::kelvor::fail(std::move(name##_result).error());                                                       \
    auto name = std::move(*name##_result)
// NOLINTEND(bugprone-macro-parentheses)

// Returns the error of a Result<void> from the enclosing function, or goes on.
#define TRY(expression)                                                                                                \
    do {                                                                                                               \
        auto try_result_ = (expression);                                                                               \
        if (!try_result_)                                                                                              \
            return ::kelvor::fail(std::move(try_result_).error());                                                     \
    } while (false)
