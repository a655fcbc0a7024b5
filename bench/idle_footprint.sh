#!/usr/bin/env bash
# Idle footprint of the headless agent: resident memory and CPU over a quiet period, in a network
# namespace of its own (root) where the unpaired agent reaches no server.
# Usage: bench/idle_footprint.sh [seconds]   (default 60; uses build/ unless BUILD_DIR is set)
# WATCHED=20 also registers 20 programs with the watchdog: half of them running, half down with
# automatic start off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_network.sh" "$@"
binary=${BUILD_DIR:-$root/build}/src/host/lumivo-remote-agent
seconds=${1:-60}
home=$(mktemp -d)
watched_pids=()
pid=
trap 'kill $pid "${watched_pids[@]}" 2>/dev/null || true; rm -rf "$home"' EXIT

if [ -n "${WATCHED:-}" ]; then
  mkdir -p "$home/.config/LumivoRemoteAgent"
  entries=""
  for i in $(seq 1 "$WATCHED"); do
    program="$home/lvidle$i"
    cp /bin/sleep "$program"
    auto=false
    if [ $((i % 2)) -eq 1 ]; then
      "$program" 100000 & watched_pids+=($!)
      auto=true
    fi
    entries="$entries${entries:+,}{\"name\":\"lvidle$i\",\"path\":\"$program\",\"args\":[\"100000\"],\"autoStart\":$auto}"
  done
  echo "{\"watched\":[$entries]}" > "$home/.config/LumivoRemoteAgent/cms_agent_watch.json"
fi

. "$root/bench/agent_start.sh"
start_agent "$home" HOME="$home" QT_QPA_PLATFORM=offscreen CMS_AGENT_UPDATE_MANIFEST_URL= CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:47654
pid=$agent_pid
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start_ticks=$(ticks)
sleep "$seconds"
end_ticks=$(ticks)
hz=$(getconf CLK_TCK)
rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
cpu=$(awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / hz / s }')
echo "idle RSS after ${seconds}s: $((rss_kb / 1024)) MB (${rss_kb} kB); CPU over the period: ${cpu}% of one core"
