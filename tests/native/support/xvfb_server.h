#pragma once

#include <memory>
#include <string>

namespace kelvor::testing_x {

// A virtual X server of the test's own on a display number picked at random from a range of its own, so
// that tests running side by side never share one, and a display left for a moment by a crash stays free
// for its restart. Stopped when destroyed.
class XvfbServer {
public:
    // Starts the server and waits until it takes connections; nothing, with a note, when it cannot.
    // `without_extension` names an extension for the server to leave out, if any.
    static std::unique_ptr<XvfbServer> start(std::string& why_not, const char* without_extension = nullptr);
    ~XvfbServer();

    // The display name to put into $DISPLAY, such as ":5".
    const std::string& display_name() const { return m_display_name; }

    // Kills the server at once, as a crash would; the destructor then has nothing left to do.
    void kill_now();

    // Kills the server at once, as a crash would, and starts a new one on the same display, which the
    // clients of the old one know nothing of; false, with a note, when the new one does not come up.
    bool restart(std::string& why_not);

private:
    XvfbServer(int process_id, std::string display_name, std::string without_extension);
    int m_process_id;
    std::string m_display_name;
    std::string m_without_extension;
};

// Sets $DISPLAY (or removes it, for nothing) for as long as it lives, then puts back what was there.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const char* display_name);
    ~ScopedDisplay();

private:
    bool m_had_display;
    std::string m_previous;
};

}
