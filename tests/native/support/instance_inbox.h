#pragma once

#include "platform/single_instance.h"
#include "poll_until.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace kelvor::testing_support {

// Messages that reached the primary, from its listening thread.
struct InstanceInbox {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<platform::InstanceMessage> messages;

    platform::InstanceGuard::Listener listener()
    {
        return [this](platform::InstanceMessage message) {
            std::lock_guard guard { lock };
            messages.push_back(std::move(message));
            changed.notify_all();
        };
    }
    // The messages so far, once there are `count` of them or after the patient bound.
    std::vector<platform::InstanceMessage> wait_for(std::size_t count)
    {
        std::unique_lock guard { lock };
        changed.wait_for(guard, testing_support::patient_bound, [&] { return messages.size() >= count; });
        return messages;
    }
};

}
