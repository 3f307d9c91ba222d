#pragma once

#include "platform/socket.h"

namespace kelvor {

// The kinds of IPv4 address that the phone server tells apart, by the first two bytes only.
enum class AddressClass {
    Loopback, // 127.x.x.x
    Private, // 10.x.x.x, 172.16.x.x to 172.31.x.x, 192.168.x.x
    LinkLocal, // 169.254.x.x
    Other, // public, shared address space, multicast, 0.0.0.0, broadcast and the rest
};

// The class of `address`.
AddressClass classify_address(platform::Ipv4Address address);

// True when a connection from `address` may be served: loopback, private or link-local.
bool is_served_peer(platform::Ipv4Address address);

// True when `address` may stand in the pairing link: private or link-local, never loopback.
bool is_lan_address(platform::Ipv4Address address);

}
