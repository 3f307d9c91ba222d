#pragma once

#include "shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvor {

// The far end of one command call for a test: the reply to hand to the command, and the answer it
// gives, from whichever thread gives it.
class PendingAnswer {
public:
    PendingAnswer();

    // A reply whose answer lands here. Every copy leads to this one answer.
    CommandReply reply() const;
    // The answer, once given.
    std::optional<CommandAnswer> answer() const;
    // The answer, waiting at most `timeout` for it.
    std::optional<CommandAnswer> wait_for(std::chrono::milliseconds timeout) const;

private:
    struct Slot {
        std::mutex lock;
        std::condition_variable given;
        std::optional<CommandAnswer> answer;
    };
    std::shared_ptr<Slot> m_slot;
};

}
