#pragma once

#include "platform/autostart.h"
#include "util/result.h"

#include <memory>
#include <string>

namespace kelvor::platform {

// What a test puts in place of the system for the operations whose effects reach beyond the program: the
// opener starts other programs, and start at login changes the user's login items. While a stand-in is set,
// `open_url`, `open_path` and the start-at-login operations go to it instead of the system, so that the
// program's own logic can be driven without either. The program never sets one.
class StandIn {
public:
    virtual ~StandIn() = default;
    virtual Result<void> open_url(const std::string& address) = 0;
    virtual Result<void> open_path(const std::string& path) = 0;
    virtual Result<bool> autostart_enabled(const std::string& identifier) = 0;
    virtual Result<void> enable_autostart(const AutostartEntry& entry) = 0;
    virtual Result<void> disable_autostart(const std::string& identifier) = 0;
};

// Puts `stand_in` in place of the system, or the system back when it is null, and answers the stand-in that
// was in place before. A call already under way finishes with the one it started with. Any thread.
std::shared_ptr<StandIn> set_stand_in(std::shared_ptr<StandIn> stand_in);

// The stand-in in place, or null when the operations go to the system. Any thread.
std::shared_ptr<StandIn> current_stand_in();

// Puts a stand-in in place for the life of the object, and the one before it back at its end.
class StandInScope {
public:
    explicit StandInScope(std::shared_ptr<StandIn> stand_in)
        : m_previous(set_stand_in(std::move(stand_in)))
    {
    }
    ~StandInScope() { set_stand_in(std::move(m_previous)); }
    StandInScope(const StandInScope&) = delete;
    StandInScope& operator=(const StandInScope&) = delete;

private:
    std::shared_ptr<StandIn> m_previous;
};

}
