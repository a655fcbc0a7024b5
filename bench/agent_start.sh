# Sourced by the benchmark scripts that run the real agent. Needs $binary.

# Starts the agent in the background and makes sure it really runs before anything is measured (a
# second copy, or a port held by another program, would otherwise leave the numbers describing
# nothing). Usage: start_agent LOGDIR [VAR=value ...]; sets agent_pid.
start_agent() {
  local logdir=$1
  shift
  env "$@" "$binary" >"$logdir/agent.out" 2>"$logdir/agent.err" &
  agent_pid=$!
  for _ in $(seq 300); do
    grep -q '^lumivo-remote-agent .* up ' "$logdir/agent.out" 2>/dev/null && return 0
    kill -0 "$agent_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: the agent did not start, nothing measured. Its output:" >&2
  sed 's/^/  /' "$logdir/agent.out" "$logdir/agent.err" >&2
  kill "$agent_pid" 2>/dev/null || true
  exit 1
}

# The settings of an agent that is paired (TOKEN) but reaches no server: its LAN API on
# 127.0.0.1:PORT, no update check, no relay, no command polling, the server address a closed port.
# Usage: paired_lan_settings PORT TOKEN; sets the array lan_settings.
paired_lan_settings() {
  lan_settings=(CMS_AGENT_BIND=127.0.0.1 "CMS_AGENT_PORT=$1" CMS_AGENT_UPDATE_MANIFEST_URL=
    CMS_AGENT_REACHABILITY_TARGETS=127.0.0.1:47654 CMS_AGENT_RELAY_ENABLED=0 CMS_AGENT_COMMAND_ENABLED=0
    CMS_AGENT_API_URL=http://127.0.0.1:9 CMS_AGENT_DEVICE_ID=bench "CMS_AGENT_TOKEN=$2")
}

# Checks that the started agent listens on PORT (not a fallback port) and waits until it answers.
# Usage: wait_for_lan_api LOGDIR PORT
wait_for_lan_api() {
  grep -q "LAN API http://127.0.0.1:$2 " "$1/agent.out" ||
    { echo "bench: the agent's LAN API is not on port $2: $(cat "$1/agent.out")" >&2; exit 1; }
  for _ in $(seq 50); do curl -sf "http://127.0.0.1:$2/ping" >/dev/null 2>&1 && break; sleep 0.1; done
}

# Starts a private 1920x1080 Xvfb on a free display number. Usage: start_xvfb WORKDIR; sets
# xvfb_pid and display.
start_xvfb() {
  exec 3>"$1/displayfd"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$1/displayfd" ] && break; sleep 0.1; done
  [ -s "$1/displayfd" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
  display=":$(head -n1 "$1/displayfd")"
}
