#include "platform/windows/command_line.h"

namespace kelvor::platform {

namespace {

// One argument. Within quotes, a run of backslashes is doubled when a quote follows it (the argument's own
// quote, or the closing one), and each quote of the argument gets a backslash; elsewhere backslashes stand
// as they are.
void append_argument(std::wstring& line, std::wstring_view argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}

std::wstring command_line(std::wstring_view program, std::span<const std::wstring> arguments)
{
    // The program's own name is read up to the closing quote without escapes; a path holds no quote.
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const auto& argument : arguments) {
        line += L' ';
        append_argument(line, argument);
    }
    return line;
}

}
