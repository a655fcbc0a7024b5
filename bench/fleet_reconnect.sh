#!/bin/bash
# A fleet of real agents, each in a network namespace of its own, against the reference server in
# another, on a private bridge; the server is killed, stays away OUTAGE seconds and comes back.
# Prints the new connections the server saw after its return (the peak per 100 ms and per second)
# and the time until every relay was connected again. Root only; nothing leaves the namespaces.
#
#   bench/fleet_reconnect.sh [AGENTS] [OUTAGE_SECONDS] [BUILD_DIR]     (defaults 100, 30, build)
set -euo pipefail

agents="${1:-100}"
outage="${2:-30}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${3:-$here/../build}" && pwd)"
agent_binary="$build/src/host/lumivo-remote-agent"
server_binary="$build/tools/mgmt-server/lumivo-mgmt-server"
[[ $EUID -eq 0 ]] || { echo "fleet_reconnect: needs root (network namespaces)" >&2; exit 2; }
[[ -x "$agent_binary" && -x "$server_binary" ]] || { echo "fleet_reconnect: build the agent and server first" >&2; exit 2; }

tag="lfl$$"
server_ns="${tag}s"
work="$(mktemp -d)"
server_pid=""
relay_pid=""
cleanup() {
  set +e
  for ns in $(ip netns list | awk -v t="$tag" '$1 ~ "^"t {print $1}'); do
    ip netns pids "$ns" | xargs -r kill -KILL
    ip netns del "$ns"
  done
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$server_ns"
ip -n "$server_ns" link set lo up
ip -n "$server_ns" link add br0 type bridge
ip -n "$server_ns" addr add 10.77.0.1/16 dev br0
ip -n "$server_ns" link set br0 up

start_server() {
  ip netns exec "$server_ns" "$server_binary" --host 127.0.0.1 --port 18012 --install-code FLEET-1 \
    --state-file "$work/state.json" --quiet >/dev/null 2>&1 &
  server_pid=$!
  ip netns exec "$server_ns" python3 "$here/fleet_reconnect.py" 10.77.0.1 8012 18012 "$work/accepts" &
  relay_pid=$!
  for _ in $(seq 1 100); do
    ip netns exec "$server_ns" curl -s -o /dev/null http://10.77.0.1:8012/admin/devices && return
    sleep 0.1
  done
  echo "fleet_reconnect: the server did not come up" >&2
  exit 1
}
admin() { ip netns exec "$server_ns" curl -s "http://10.77.0.1:8012$1" "${@:2}"; }
connected() { admin /admin/devices | python3 -c 'import json,sys;print(sum(1 for d in json.load(sys.stdin)["devices"] if d.get("relayConnected")))'; }

start_server
for i in $(seq 1 "$agents"); do
  ns="${tag}a$i"
  ip netns add "$ns"
  ip link add "${tag}v$i" type veth peer name eth0 netns "$ns"
  ip link set "${tag}v$i" netns "$server_ns"
  ip -n "$server_ns" link set "${tag}v$i" master br0 up
  ip -n "$ns" addr add "10.77.$((i / 250 + 1)).$((i % 250 + 2))/16" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  paired="$(admin /agent/pair-by-install-code -X POST -d '{"installCode":"FLEET-1","deviceId":""}')"
  home="$work/home$i"
  mkdir -p "$home/.config/LumivoRemoteAgent"
  python3 - "$paired" "$home/.config/LumivoRemoteAgent/lumivo_agent_config.json" <<'PY'
import json, sys
answer = json.loads(sys.argv[1])
json.dump({"CMS_AGENT_API_URL": "http://10.77.0.1:8012", "CMS_AGENT_DEVICE_ID": answer["deviceId"],
           "CMS_AGENT_TOKEN": answer["token"], "CMS_AGENT_UPDATE_MANIFEST_URL": "", "CMS_AGENT_BIND": "127.0.0.1",
           "CMS_AGENT_PORT": "0", "CMS_AGENT_REACHABILITY_TARGETS": "127.0.0.1:47654"}, open(sys.argv[2], "w"))
PY
  HOME="$home" QT_QPA_PLATFORM=offscreen ip netns exec "$ns" "$agent_binary" >/dev/null 2>&1 &
done

echo "fleet_reconnect: $agents agents started; waiting for every relay"
until [[ "$(connected)" -ge "$agents" ]]; do sleep 0.5; done
sleep 10

kill -KILL "$server_pid" "$relay_pid"
wait "$server_pid" "$relay_pid" 2>/dev/null || true
echo "fleet_reconnect: server down for ${outage} s"
sleep "$outage"
back="$(date +%s.%N)"
start_server
until [[ "$(connected)" -ge "$agents" ]]; do sleep 0.1; done
online="$(date +%s.%N)"

python3 - "$work/accepts" "$back" "$online" "$agents" <<'PY'
import collections, sys
times = [float(line) for line in open(sys.argv[1]) if line.strip()]
back, online, agents = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
after = [t - back for t in times if back <= t <= online + 5]
per100 = collections.Counter(int(t * 10) for t in after)
per1s = collections.Counter(int(t) for t in after)
print(f"agents {agents}; connections from the server's return until 5 s after all were online: {len(after)}")
print(f"peak per 100 ms: {max(per100.values(), default=0)} ({100 * max(per100.values(), default=0) / agents:.0f} % of the fleet)")
print(f"peak per second: {max(per1s.values(), default=0)}")
print(f"all relays online after {online - back:.1f} s")
PY
