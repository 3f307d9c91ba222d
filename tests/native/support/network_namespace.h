#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvor::test {

// Runs a probe of this test program inside a network namespace of its own, so that its addresses and routes
// are the test's and its traffic cannot leave the namespace. `setup` lists `ip` commands run after the
// namespace's loopback is up. `probe` names what the program does there:
// - "lan": prints "lan_ipv4 a.b.c.d" or "lan_ipv4 none";
// - "peers a.b.c.d ...": starts the server, asks "/hello" once to each address and prints
//   "a.b.c.d served" or "a.b.c.d refused" for each;
// - "siege p.p.p.p a.b.c.d ...": starts the server and runs a place siege (place_siege.h) with the phone at
//   the first address and 30 slow connections spread over the others, the server's limits and the siege's
//   gaps a tenth of the program's; prints "paired yes" or "paired no" and then "answered N of M" for the
//   phone's polls.
// Gives what the probe printed, or nothing when this machine lets the test make no namespace.
std::optional<std::string> run_in_network_namespace(const std::vector<std::string>& setup, const std::string& probe);

}
