#!/usr/bin/env bash
# Load on the LAN API over loopback with wrk: requests per second and latency for GET /ping and
# GET /health, the agent's RSS before and after, and whether any child process was started. Runs
# in a network namespace of its own (root).
# Usage: bench/lan_api_load.sh [seconds-per-route]   (default 30; BUILD_DIR as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_network.sh" "$@"
binary=${BUILD_DIR:-$root/build}/src/host/lumivo-remote-agent
seconds=${1:-30}
port=18765
home=$(mktemp -d)
pid=
trap 'kill $pid 2>/dev/null || true; rm -rf "$home"' EXIT

. "$root/bench/agent_start.sh"
start_agent "$home" HOME="$home" QT_QPA_PLATFORM=offscreen CMS_AGENT_BIND=127.0.0.1 CMS_AGENT_PORT=$port \
  CMS_AGENT_UPDATE_MANIFEST_URL= CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:47654
pid=$agent_pid
wait_for_lan_api "$home" "$port"

rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
children() { ps --ppid "$pid" --no-headers 2>/dev/null | wc -l; }
echo "RSS before: $(rss) kB"
for route in /ping /health; do
  echo "== GET $route for ${seconds}s, 4 connections"
  wrk -t2 -c4 -d"${seconds}s" --latency "http://127.0.0.1:$port$route" | grep -E 'Requests/sec|99%|50%|Non-2xx|Socket errors'
  echo "children of the agent now: $(children)"
done
sleep 2
echo "RSS after: $(rss) kB"
