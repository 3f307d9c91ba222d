#include "platform/system_services.h"

#include "platform/files.h"
#include "platform/system_error.h"
#include "util/ascii.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kelvor::platform::system {

namespace {

// The XDG autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart. Relative values are
// ignored, as the desktop that reads the folder would not find the entry there.
Result<std::filesystem::path> autostart_folder()
{
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/')
        return std::filesystem::path(config_home) / "autostart";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "autostart";
    return fail("The system names no folder for start at login: neither XDG_CONFIG_HOME nor HOME is set to an "
                "absolute path");
}

Result<std::filesystem::path> entry_path(const std::string& identifier)
{
    TRY_ASSIGN(folder, autostart_folder());
    return folder / (identifier + ".desktop");
}

// Characters after which the desktop's launcher would no longer read an Exec argument as one word.
bool needs_quotes(std::string_view argument)
{
    return argument.empty() || argument.find_first_of(" \t\n\r\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

// One argument of the Exec key. Two layers apply, innermost first: the Exec quoting (double quotes,
// with backslash before ", `, $ and \), then the escapes of a string value (\\, \n, \t, \r). A "%"
// is doubled, or the launcher would read it as a field code such as %f.
std::string exec_argument(std::string_view argument)
{
    std::string quoted;
    bool quote = needs_quotes(argument);
    if (quote)
        quoted += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        quoted += c;
    }
    if (quote)
        quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '%':
            escaped += "%%";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A string value on one line: the desktop file keeps one key per line.
std::string single_line(std::string_view text)
{
    std::string line;
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

std::string entry_text(const AutostartEntry& entry)
{
    std::string exec = exec_argument(entry.program.string());
    for (const auto& argument : entry.arguments)
        exec += ' ' + exec_argument(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name="
        + single_line(entry.name) + "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

// Desktops switch an entry off without removing it: "Hidden=true" is the standard's way, and
// "X-GNOME-Autostart-enabled=false" is what GNOME's settings write. Only the main group counts.
bool switched_off(std::string_view text)
{
    bool in_main_group = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = trim_ascii_space(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.starts_with('['))
            in_main_group = line == "[Desktop Entry]";
        else if (in_main_group) {
            auto equals = line.find('=');
            if (equals == std::string_view::npos)
                continue;
            auto key = trim_ascii_space(line.substr(0, equals));
            auto value = trim_ascii_space(line.substr(equals + 1));
            if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
                return true;
        }
    }
    return false;
}

}

Result<bool> autostart_enabled(const std::string& identifier)
{
    TRY_ASSIGN(path, entry_path(identifier));
    TRY_ASSIGN(text, read_file_if_exists(path));
    return text.has_value() && !switched_off(*text);
}

Result<void> enable_autostart(const AutostartEntry& entry)
{
    // 1. The folder may not exist yet on a fresh account.
    TRY_ASSIGN(path, entry_path(entry.identifier));
    TRY(create_folder_chain(path.parent_path()));
    // 2. Write beside the entry and rename, so that a desktop reading at login never sees half an entry.
    auto text = entry_text(entry);
    auto temporary = path;
    temporary += ".part";
    TRY(write_private_file(temporary, std::as_bytes(std::span(text.data(), text.size()))));
    return replace_file(temporary, path);
}

Result<void> disable_autostart(const std::string& identifier)
{
    TRY_ASSIGN(path, entry_path(identifier));
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        return fail(system_error_text("remove", path.string(), error.value()));
    return {};
}

}
