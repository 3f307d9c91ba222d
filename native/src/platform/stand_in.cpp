#include "platform/stand_in.h"

#include <mutex>
#include <utility>

namespace kelvor::platform {

namespace {

std::mutex stand_in_lock;
std::shared_ptr<StandIn> stand_in_in_place;

}

std::shared_ptr<StandIn> set_stand_in(std::shared_ptr<StandIn> stand_in)
{
    std::lock_guard lock { stand_in_lock };
    // Hands back the one replaced, which StandInScope puts back at its end.
    return std::exchange(stand_in_in_place, std::move(stand_in));
}

std::shared_ptr<StandIn> current_stand_in()
{
    std::lock_guard lock { stand_in_lock };
    return stand_in_in_place;
}

}
