#!/usr/bin/env bash
# GET /screenshot end to end over loopback: the agent on a private 1920x1080 Xvfb showing the still
# capture benchmark's picture, a paired token, N requests with curl, and the median and p90 of their
# total times; then, in the same run, the bare libjpeg-turbo encode of that picture at scale 0.7
# (capture_bench) and the ratios. Runs in a network namespace of its own (root).
# Usage: bench/screenshot_http.sh [requests] [scale]   (defaults 50 and 0.7; BUILD_DIR as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_network.sh" "$@"
binary=${BUILD_DIR:-$root/build}/src/host/lumivo-remote-agent
capture_bench=${BUILD_DIR:-$root/build}/bench/capture_bench
requests=${1:-50}
scale=${2:-0.7}
port=18790
token=bench-token
home=$(mktemp -d)
exec 3>"$home/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
agent=
trap 'kill $agent "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -s "$home/displayfd" ] && break; sleep 0.1; done
display=":$(head -n1 "$home/displayfd")"

. "$root/bench/agent_start.sh"
start_agent "$home" HOME="$home" DISPLAY="$display" CMS_AGENT_BIND=127.0.0.1 CMS_AGENT_PORT=$port \
  CMS_AGENT_UPDATE_MANIFEST_URL= CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:47654 CMS_AGENT_RELAY_ENABLED=0 CMS_AGENT_COMMAND_ENABLED=0 \
  CMS_AGENT_API_URL=http://127.0.0.1:9 CMS_AGENT_DEVICE_ID=bench CMS_AGENT_TOKEN=$token
agent=$agent_pid
grep -q "LAN API http://127.0.0.1:$port " "$home/agent.out" ||
  { echo "bench: the agent's LAN API is not on port $port: $(cat "$home/agent.out")" >&2; exit 1; }
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/ping" >/dev/null 2>&1 && break; sleep 0.1; done

"$capture_bench" --show_frame_on="$display"

url="http://127.0.0.1:$port/screenshot?scale=$scale&token=$token"
curl -sf -o /dev/null "$url" # warm up
# Two ways to ask: one client sending the requests back to back on one kept-alive connection (a
# controller polling), and a new curl process for each request (its own start-up and an agent idle
# between requests included).
figures() { # label: reads times in seconds, prints the line to stderr and the median in ms to stdout
  sort -n | awk -v label="$1" -v scale="$scale" '{ t[NR] = $1 * 1000 } END {
    printf "GET /screenshot at scale %s, %d requests, %s: median %.1f ms, p90 %.1f ms\n", scale, NR, label,
      t[int((NR + 1) / 2)], t[int(NR * 0.9)] >"/dev/stderr"
    printf "%.3f\n", t[int((NR + 1) / 2)] }'
}
args=()
for _ in $(seq "$requests"); do args+=(-o /dev/null "$url"); done
stream=$(curl -sf -w '%{time_total}\n' "${args[@]}" | figures "one client, one connection")
fresh=$(for _ in $(seq "$requests"); do curl -sf -o /dev/null -w '%{time_total}\n' "$url"; done |
  figures "a curl process each")
[ "$scale" = 0.7 ] || exit 0
bare=$("$capture_bench" --benchmark_filter='^d_' --benchmark_color=false 2>/dev/null |
  awk '/real_time_median/ { print $2; exit }')
awk -v s="$stream" -v f="$fresh" -v b="$bare" 'BEGIN {
  printf "bare encode of the same picture at 0.7: median %.2f ms\n", b
  printf "GET /screenshot / bare encode: %.2f one client (goal <= 1.30), %.2f a curl process each\n", s / b, f / b }'
