#!/usr/bin/env bash
# The LAN API under a flood of hostile clients, as on a shared network: 1,000 connections that
# dribble their request head and 20 strangers streaming 60 MiB bodies, with the agent's descriptors
# limited to 1024. Prints the good client's GET /ping latencies (p50, p99, max) and failures during
# the flood, the agent's peak resident size (goals: p99 within 1 s, peak at most 150 MB), and then
# wrk's throughput for /ping and /health on the quiet agent. Root: runs in a network namespace of
# its own.
# Usage: bench/lan_flood.sh [flood-seconds] [wrk-seconds]   (default 30 and 15; BUILD_DIR as usual)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_network.sh" "$@"
binary=${BUILD_DIR:-$root/build}/src/host/lumivo-remote-agent
flood_seconds=${1:-30}
wrk_seconds=${2:-15}
port=18765
home=$(mktemp -d)
pid=
trap 'kill $pid 2>/dev/null || true; rm -rf "$home"' EXIT

. "$root/bench/agent_start.sh"
paired_lan_settings "$port" bench-token
# The agent under `ulimit -n 1024` (soft and hard); the flood's own clients need more.
start_agent "$home" HOME="$home" QT_QPA_PLATFORM=offscreen "${lan_settings[@]}"
pid=$agent_pid
prlimit --pid "$pid" --nofile=1024:1024
wait_for_lan_api "$home" "$port"
echo "agent RSS at rest: $(awk '/VmRSS/ {print $2}' "/proc/$pid/status") kB, open files limit $(awk '/Max open files/ {print $4}' "/proc/$pid/limits")"

echo "== flood for ${flood_seconds}s: 1000 slow heads, 20 strangers x 60 MiB bodies, a good client pinging"
report=$(python3 "$root/tests/support/lan_flood.py" --port "$port" --pid "$pid" --seconds "$flood_seconds" \
  --warmup 3 --slow 1000 --big 20 --big-mib 60)
echo "$report"
python3 - "$report" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
ok = r["alive"] and r["failed"] == 0 and r["p99_ms"] is not None and r["p99_ms"] <= 1000 and r["vm_hwm_kb"] <= 150 * 1024
print(f"good client: {r['pings']} pings, {r['failed']} failed, p50 {r['p50_ms']} ms, p99 {r['p99_ms']} ms, max {r['max_ms']} ms")
print(f"agent peak RSS {r['vm_hwm_kb'] / 1024:.1f} MB (sampled {r['rss_peak_sampled_kb'] / 1024:.1f} MB), after {r['rss_end_kb'] / 1024:.1f} MB")
print("PASS" if ok else "FAIL")
PY

sleep 2
for route in /ping /health; do
  echo "== wrk GET $route for ${wrk_seconds}s, 4 connections"
  wrk -t2 -c4 -d"${wrk_seconds}s" --latency "http://127.0.0.1:$port$route" | grep -E 'Requests/sec|99%|50%|Non-2xx|Socket errors'
done
