#pragma once

#include "util/result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvor::platform {

// What a later start of the program hands to the one that runs.
struct InstanceMessage {
    std::vector<std::string> arguments; // The later start's whole argument list, its own path first.
    std::string working_folder;
    friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

// Keeps one running instance of a program per user and data folder. The first start becomes the primary instance and
// listens; every later start hands its message to the primary and is told to end.
class InstanceGuard {
public:
    enum class Role {
        Primary, // This process is the one instance; it hears of later starts until the guard goes away.
        Secondary, // Another instance runs and has taken this start's message; this process should end.
    };
    // Called on the guard's own thread, once per later start, as soon as its whole message is in. Later
    // starts are heard side by side, so one that is slow to send holds up none of the others.
    using Listener = std::function<void(InstanceMessage)>;

    // Claims the instance named `name`, the program's application identifier, for this user's data folder of
    // that program (app_data_folder(name)), so that one data folder has one instance whatever the
    // environment of each start. On Linux the claim is a lock on the data folder itself, made private to this
    // user first, and later starts reach the primary through the socket `name`.socket in it; on Windows it is
    // a named object of the user's session. Fails when the folder cannot be made or is not this user's alone,
    // or when another instance holds the claim but does not take the message.
    [[nodiscard]] static Result<InstanceGuard> claim(
        const std::string& name, const InstanceMessage& message, Listener listener);

    InstanceGuard(InstanceGuard&&) noexcept;
    InstanceGuard& operator=(InstanceGuard&&) noexcept;
    ~InstanceGuard(); // A primary stops listening and gives up the claim.

    Role role() const { return m_role; }

    struct Primary;

private:
    InstanceGuard(Role role, std::unique_ptr<Primary> primary);
    Role m_role;
    std::unique_ptr<Primary> m_primary;
};

}
