#!/usr/bin/env bash
# LAN API soak: mixed traffic (ping, health, screenshots, the files commands, bad requests and slow
# clients) at a bounded rate for a given time, against the agent on a private Xvfb in a private
# network namespace (as root). No good request may fail; the agent's RSS and open descriptors are
# printed at the start, after a minute of warm-up and at the end, and must stay flat.
# Usage: bench/lan_api_soak.sh [seconds] [requests-per-second]   (defaults 1800 and 20; BUILD_DIR as
# for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-1800}
rate=${2:-20}

. "$root/bench/private_network.sh" "$@"

binary=$build/src/host/lumivo-remote-agent
port=18798
token=bench-token
home=$(mktemp -d)
xvfb_pid=
agent_pid=
trap 'kill $agent_pid $xvfb_pid 2>/dev/null || true; rm -rf "$home"' EXIT

. "$root/bench/agent_start.sh"
start_xvfb "$home"
paired_lan_settings "$port" "$token"
start_agent "$home" HOME="$home" DISPLAY="$display" "${lan_settings[@]}"
wait_for_lan_api "$home" "$port"

echo "LAN API soak: ${seconds} s at up to ${rate} requests/s on port $port"
python3 "$root/bench/lan_api_soak_traffic.py" "$port" "$token" "$agent_pid" "$seconds" "$rate"
