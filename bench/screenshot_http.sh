#!/usr/bin/env bash
# GET /screenshot end to end over loopback: the agent on a private 1920x1080 Xvfb, a paired token,
# N requests with curl, and the median and p90 of their total times. Runs in a network namespace of
# its own (root).
# Usage: bench/screenshot_http.sh [requests] [scale]   (defaults 50 and 0.7; BUILD_DIR as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_network.sh" "$@"
binary=${BUILD_DIR:-$root/build}/src/host/lumivo-remote-agent
requests=${1:-50}
scale=${2:-0.7}
port=18790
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

url="http://127.0.0.1:$port/screenshot?scale=$scale&token=$token"
curl -sf -o /dev/null "$url" # warm up
for _ in $(seq "$requests"); do curl -sf -o /dev/null -w '%{time_total}\n' "$url"; done | sort -n |
  awk -v scale="$scale" '{ t[NR] = $1 * 1000 } END {
    printf "GET /screenshot at scale %s, %d requests: median %.1f ms, p90 %.1f ms\n", scale, NR, t[int((NR + 1) / 2)], t[int(NR * 0.9)] }'
