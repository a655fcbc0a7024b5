#!/usr/bin/env bash
# A working setup to try the agent with, on this machine only: the reference management server on
# 127.0.0.1, and the agent in a private home folder pairing itself with the server by install code.
# Prints the URLs, the token and curl examples, then keeps both running until Ctrl-C.
# Run through ./scripts/run.sh --demo, which builds both first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
agent=$build/src/host/lumivo-remote-agent
server=$build/tools/mgmt-server/lumivo-mgmt-server
code=DEMO-$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
port=${CMS_AGENT_PORT:-8765}
work=$(mktemp -d)
server_pid= agent_pid=
trap 'kill $agent_pid $server_pid 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 0' INT TERM

fail() {
  echo "demo: $1" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" >&2; done
  exit 1
}

# The server prints "listening on <port>" once it accepts connections.
"$server" --port 0 --install-code "$code" --quiet >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
server_port=$(sed -n 's/^listening on //p' "$work/server.out")
[ -n "$server_port" ] || fail "the management server did not start"
api=http://127.0.0.1:$server_port

# Everything the agent reaches stays on this machine: the server on loopback, no update checks,
# and every outside target of the health checks and the router diagnosis on loopback too (the
# server's port stands for "the internet answers"; it has no public-IP page, so none is found).
mkdir -p "$work/home"
HOME=$work/home CMS_AGENT_API_URL=$api CMS_AGENT_INSTALL_CODE=$code CMS_AGENT_BIND=127.0.0.1 \
  CMS_AGENT_PORT=$port CMS_AGENT_UPDATE_MANIFEST_URL= CMS_AGENT_INTERNAL_API_URL=$api \
  CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:$server_port CMS_AGENT_TRACEROUTE_TARGET=127.0.0.1 \
  CMS_AGENT_PUBLIC_IP_URL=$api/public-ip CMS_AGENT_SSDP_GROUP=127.0.0.1:1900 \
  "$agent" >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
for _ in $(seq 300); do
  grep -q ' up ' "$work/agent.out" && break
  kill -0 "$agent_pid" 2>/dev/null || fail "the agent did not start"
  sleep 0.1
done
grep -q ' up ' "$work/agent.out" || fail "the agent did not start within 30 s"
lan=$(grep -o 'LAN API http://[0-9.:]*' "$work/agent.out" | sed 's/^LAN API //')
[ -n "$lan" ] || fail "the agent has no LAN API"

config=$work/home/.config/LumivoRemoteAgent/lumivo_agent_config.json
token=
for _ in $(seq 300); do
  token=$(sed -n 's/^ *"CMS_AGENT_TOKEN": *"\([^"]*\)".*/\1/p' "$config" 2>/dev/null || true)
  [ -n "$token" ] && break
  kill -0 "$agent_pid" 2>/dev/null || fail "the agent ended while pairing"
  sleep 0.1
done
[ -n "$token" ] || fail "the agent did not pair with install code $code"
device=$(sed -n 's/^ *"CMS_AGENT_DEVICE_ID": *"\([^"]*\)".*/\1/p' "$config")

cat <<TEXT

Lumivo Remote Agent demo (everything on 127.0.0.1; Ctrl-C ends both)

  management server  $api       (install code $code)
  agent LAN API      $lan
  device id          $device
  token              $token
  agent files        $work/home   (removed at the end)

Try, headless:
  curl -s $lan/ping
  curl -s $lan/health
  curl -s -H 'X-Token: $token' -H 'Content-Type: application/json' -d '{"type":"files.list","payload":{}}' $lan/command
  curl -s -H 'Authorization: Bearer $token' -H 'Content-Type: application/json' -d '{"type":"wol_status"}' $lan/command
  curl -s -X POST "$lan/command?token=$token" -d '{"type":"health"}'

Through the server (queued for the agent's next poll or its relay):
  curl -s -H 'Content-Type: application/json' -d '{"deviceId":"$device","type":"wol_status"}' $api/admin/commands
  curl -s $api/admin/devices/$device

Every route and command: docs/lan-api.md
TEXT

wait "$agent_pid"
