#!/usr/bin/env bash
# `lumivoctl files get` of a 100 MB file from the agent over loopback, against curl fetching the same
# file from `python3 -m http.server` on loopback: seconds, MB/s, the ratio, and the CPU time of each
# side (where the time of the chunked JSON protocol goes). Everything runs in a private network
# namespace (as root), so the agent's single-instance port and the listening ports are its own.
# Usage: bench/files_get_throughput.sh [megabytes]   (default 100; BUILD_DIR as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
megabytes=${1:-100}

. "$root/bench/private_network.sh" "$@"

binary=$build/src/host/lumivo-remote-agent
cli=$build/tools/lumivoctl/lumivoctl
port=18795
web_port=18796
token=bench-token
home=$(mktemp -d)
agent=
web=
trap 'kill "$agent" "$web" 2>/dev/null || true; rm -rf "$home"' EXIT
folder=$home/Downloads/Lumivo
mkdir -p "$folder"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$folder/big.bin"

. "$root/bench/agent_start.sh"
paired_lan_settings "$port" "$token"
start_agent "$home" HOME="$home" QT_QPA_PLATFORM=offscreen "${lan_settings[@]}"
agent=$agent_pid
wait_for_lan_api "$home" "$port"
(cd "$folder" && exec python3 -m http.server --bind 127.0.0.1 "$web_port" >/dev/null 2>&1) &
web=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$web_port/" && break; sleep 0.1; done

# User + system CPU seconds of a process so far.
cpu() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$1/stat"; }
now() { date +%s.%N; }
rate() { awk -v mb="$megabytes" -v s="$1" 'BEGIN { printf "%.1f", mb / s }'; }

start=$(now)
curl -sf -o "$home/curl.bin" "http://127.0.0.1:$web_port/big.bin"
curl_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
cmp "$folder/big.bin" "$home/curl.bin"
echo "curl from python3 -m http.server: ${curl_seconds} s, $(rate "$curl_seconds") MB/s"

for chunk in 262144 1048576 4194304; do
  agent_cpu=$(cpu "$agent")
  start=$(now)
  cli_cpu=$( { LUMIVO_TOKEN=$token /usr/bin/time -f '%U %S' "$cli" --agent "127.0.0.1:$port" files get big.bin \
      -o "$home/cli.bin" --chunk-size "$chunk" >/dev/null; } 2>&1 | awk '{ printf "%.2f", $1 + $2 }')
  seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  agent_used=$(awk -v a="$agent_cpu" -v b="$(cpu "$agent")" 'BEGIN { printf "%.2f", b - a }')
  cmp "$folder/big.bin" "$home/cli.bin"
  echo "lumivoctl files get, chunk $chunk: ${seconds} s, $(rate "$seconds") MB/s," \
    "ratio to curl $(awk -v a="$seconds" -v b="$curl_seconds" 'BEGIN { printf "%.1f", a / b }')x;" \
    "CPU: agent ${agent_used} s, lumivoctl ${cli_cpu} s"
done
