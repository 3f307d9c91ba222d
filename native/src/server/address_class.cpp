/*
 * Sorts an IPv4 address by its first two bytes; the two predicates below decide from that class
 * alone which peers are served and which addresses may go in the pairing link.
 */
#include "server/address_class.h"

namespace kelvor {

AddressClass classify_address(platform::Ipv4Address address)
{
    const std::uint8_t a = address.bytes[0];
    const std::uint8_t b = address.bytes[1];
    if (a == 127)
        return AddressClass::Loopback;
    // The mask keeps 172.16 to 172.31: 31 & 0xF0 is 0x10, while 32 & 0xF0 is 0x20 and falls to
    // Other.
    if (a == 10 || (a == 172 && (b & 0xF0) == 0x10) || (a == 192 && b == 168))
        return AddressClass::Private;
    if (a == 169 && b == 254)
        return AddressClass::LinkLocal;
    return AddressClass::Other;
}

bool is_served_peer(platform::Ipv4Address address)
{
    return classify_address(address) != AddressClass::Other;
}

bool is_lan_address(platform::Ipv4Address address)
{
    const AddressClass kind = classify_address(address);
    return kind == AddressClass::Private || kind == AddressClass::LinkLocal;
}

}
