# Sourced by the benchmark scripts: starts the agent in the background and makes sure it really
# runs before anything is measured (a second copy, or a port held by another program, would
# otherwise leave the numbers describing nothing).
# Usage: start_agent LOGDIR [VAR=value ...]; sets agent_pid. Needs $binary.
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
