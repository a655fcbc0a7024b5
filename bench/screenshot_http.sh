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
xvfb_pid=
agent_pid=
trap 'kill $agent_pid $xvfb_pid 2>/dev/null || true; rm -rf "$home"' EXIT

. "$root/bench/agent_start.sh"
start_xvfb "$home"
paired_lan_settings "$port" "$token"
start_agent "$home" HOME="$home" DISPLAY="$display" "${lan_settings[@]}"
wait_for_lan_api "$home" "$port"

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
