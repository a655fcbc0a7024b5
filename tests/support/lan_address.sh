#!/bin/sh
# An address beside loopback for a whole test run (the CTest fixture LanAddress): WebRTC gathers no
# candidate on 127.0.0.1, and Chromium none at all without another interface. A machine with a
# network has one and nothing is done. With only a loopback (a fresh container, a run under
# `ip netns exec`), "up" adds a veth pair with a private address as root and notes it in STATE;
# "down" removes what "up" noted. One pair for the run, made before and removed after every test
# that needs it, so parallel tests never take it from each other; a second run beside this one
# (another build folder) adds a pair of its own.
#
#   lan_address.sh up|down STATE
set -eu
action=$1 state=$2
ip=$(command -v ip || echo /usr/sbin/ip)

case "$action" in
  up)
    rm -f "$state"
    if [ "$(id -u)" -ne 0 ] || [ ! -x "$ip" ]; then
      echo "lan_address: not root or no ip tool; tests that need an address say so themselves"
      exit 0
    fi
    # Addresses of other runs' pairs do not count: they go when those runs end.
    if "$ip" -o addr show scope global | awk '{print $2}' | grep -qv '^lvl'; then
      echo "lan_address: this machine has an address beside loopback"
      exit 0
    fi
    sum=$(printf '%s' "$state" | cksum | cut -d' ' -f1)
    name=lvl$((sum % 100000))
    "$ip" link delete "${name}a" 2>/dev/null || true # a leftover of a killed run
    "$ip" link add "${name}a" type veth peer name "${name}b"
    echo "${name}a" >"$state"
    "$ip" addr add "10.253.$((sum / 64 % 256)).$((sum % 64 * 4 + 1))/30" dev "${name}a"
    "$ip" link set "${name}b" up
    "$ip" link set "${name}a" up
    echo "lan_address: added ${name}a"
    ;;
  down)
    [ -f "$state" ] || exit 0
    "$ip" link delete "$(cat "$state")" 2>/dev/null || true
    rm -f "$state"
    ;;
  *)
    echo "usage: lan_address.sh up|down STATE" >&2
    exit 2
    ;;
esac
