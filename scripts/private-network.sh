#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface, lo, also carries the private
# address 192.168.77.2, with the default route through it. The program then finds a private address and
# makes a pairing link, while nothing that the command does can reach another machine.
# Usage: scripts/private-network.sh command [argument ...]
# Where no namespace can be made (not root and no user namespaces), the command runs as it is, without a
# private address, and KELVOR_PRIVATE_ADDRESS stays unset.
set -euo pipefail

address=192.168.77.2

if [ "${KELVOR_IN_PRIVATE_NETWORK:-}" = 1 ]; then
    ip link set lo up
    ip address add "$address/24" dev lo
    ip route add default dev lo src "$address"
    export KELVOR_PRIVATE_ADDRESS="$address"
    unset KELVOR_IN_PRIVATE_NETWORK
    exec "$@"
fi

# As root a network namespace is enough; otherwise a user namespace maps us to root inside it.
for flags in "-n" "-r -n"; do
    # shellcheck disable=SC2086
    if unshare $flags true 2>/dev/null; then
        # shellcheck disable=SC2086
        KELVOR_IN_PRIVATE_NETWORK=1 exec unshare $flags "$0" "$@"
    fi
done
echo "private-network: no network namespace here; running without a private address" >&2
exec "$@"
