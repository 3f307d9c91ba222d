/*
 * Checks classify_address, is_served_peer and is_lan_address together against one table of IPv4
 * addresses. Loopback addresses are served but are not LAN; private and link-local addresses are
 * both; every other address is neither.
 */
#include "server/address_class.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(AddressClass, Table)
{
    struct Case {
        platform::Ipv4Address address;
        AddressClass kind;
        bool served;
        bool lan;
    };
    // Besides addresses inside each range, the table holds neighbours just outside it: 172.15 and
    // 172.32 around 172.16–172.31, 192.167 and 192.169 around 192.168, and 169.253 and 169.255
    // around 169.254. It also holds public, multicast, all-zero and broadcast addresses.
    const Case cases[] = {
        { { { 127, 0, 0, 1 } }, AddressClass::Loopback, true, false },
        { { { 127, 255, 3, 4 } }, AddressClass::Loopback, true, false },
        { { { 10, 1, 2, 3 } }, AddressClass::Private, true, true },
        { { { 172, 16, 0, 1 } }, AddressClass::Private, true, true },
        { { { 172, 31, 255, 254 } }, AddressClass::Private, true, true },
        { { { 192, 168, 0, 5 } }, AddressClass::Private, true, true },
        { { { 169, 254, 10, 20 } }, AddressClass::LinkLocal, true, true },
        { { { 172, 15, 0, 1 } }, AddressClass::Other, false, false },
        { { { 172, 32, 0, 1 } }, AddressClass::Other, false, false },
        { { { 192, 169, 0, 1 } }, AddressClass::Other, false, false },
        { { { 192, 167, 0, 1 } }, AddressClass::Other, false, false },
        { { { 169, 253, 0, 1 } }, AddressClass::Other, false, false },
        { { { 169, 255, 0, 1 } }, AddressClass::Other, false, false },
        { { { 100, 64, 0, 1 } }, AddressClass::Other, false, false },
        { { { 8, 8, 8, 8 } }, AddressClass::Other, false, false },
        { { { 11, 0, 0, 1 } }, AddressClass::Other, false, false },
        { { { 224, 0, 0, 1 } }, AddressClass::Other, false, false },
        { { { 0, 0, 0, 0 } }, AddressClass::Other, false, false },
        { { { 255, 255, 255, 255 } }, AddressClass::Other, false, false },
        { { { 192, 0, 2, 1 } }, AddressClass::Other, false, false },
    };
    for (const auto& c : cases) {
        const auto& b = c.address.bytes;
        // Names the failing address in dotted form; the bytes are cast to int so the stream prints
        // numbers rather than characters.
        SCOPED_TRACE(testing::Message() << int(b[0]) << '.' << int(b[1]) << '.' << int(b[2]) << '.' << int(b[3]));
        EXPECT_EQ(classify_address(c.address), c.kind);
        EXPECT_EQ(is_served_peer(c.address), c.served);
        EXPECT_EQ(is_lan_address(c.address), c.lan);
    }
}

}
}
