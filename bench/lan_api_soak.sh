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
exec 3>"$home/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
agent_pid=
trap 'kill $agent_pid "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -s "$home/displayfd" ] && break; sleep 0.1; done
display=":$(head -n1 "$home/displayfd")"

. "$root/bench/agent_start.sh"
start_agent "$home" HOME="$home" DISPLAY="$display" CMS_AGENT_BIND=127.0.0.1 CMS_AGENT_PORT=$port \
  CMS_AGENT_UPDATE_MANIFEST_URL= CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:47654 CMS_AGENT_RELAY_ENABLED=0 \
  CMS_AGENT_COMMAND_ENABLED=0 CMS_AGENT_API_URL=http://127.0.0.1:9 CMS_AGENT_DEVICE_ID=bench CMS_AGENT_TOKEN=$token
grep -q "LAN API http://127.0.0.1:$port " "$home/agent.out" ||
  { echo "bench: the agent's LAN API is not on port $port: $(cat "$home/agent.out")" >&2; exit 1; }
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/ping" >/dev/null 2>&1 && break; sleep 0.1; done

echo "LAN API soak: ${seconds} s at up to ${rate} requests/s on port $port"
python3 "$root/bench/lan_api_soak_traffic.py" "$port" "$token" "$agent_pid" "$seconds" "$rate"
