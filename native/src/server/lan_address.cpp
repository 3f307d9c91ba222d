#include "server/lan_address.h"

#include "server/address_class.h"

namespace kelvor {

std::optional<platform::Ipv4Address> lan_ipv4()
{
    // A documentation address (TEST-NET-1) stands for "somewhere off this computer": the route to it is the
    // default route, and the address it leaves from is the one the phone can reach.
    constexpr platform::Ipv4Address somewhere_else { { 192, 0, 2, 1 } };
    const auto local = platform::route_source_ipv4(somewhere_else, 80);
    if (!local || !is_lan_address(*local))
        return std::nullopt;
    return *local;
}

}
