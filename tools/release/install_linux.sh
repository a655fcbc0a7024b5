#!/bin/bash
# Installs the agent tree this script sits in over an installed copy, then starts the agent.
#
#   install_linux.sh PREFIX [OLD_PID]
#
# The running agent starts it (detached) from an update package it has verified, then ends. The
# script waits for that agent to be gone, copies every file of the new tree next to its place,
# then renames them all into place, so a failure part-way through copying leaves the installed
# copy as it was. Whatever happens, the agent under PREFIX is started again at the end.
set -euo pipefail

prefix="${1:?usage: install_linux.sh PREFIX [OLD_PID]}"
old_pid="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
state_dir="${XDG_STATE_HOME:-${HOME:-/tmp}/.local/state}/lumivo-remote-agent"
mkdir -p "$state_dir" 2>/dev/null || state_dir="${TMPDIR:-/tmp}"
log_file="$state_dir/update.log"
suffix=".lumivo-new.$$"

log() { printf '%s install_linux: %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >>"$log_file"; }

start_agent() {
  log "starting $prefix/bin/lumivo-remote-agent"
  cd "${HOME:-/}" 2>/dev/null || cd /
  setsid "$prefix/bin/lumivo-remote-agent" </dev/null >>"$log_file" 2>&1 &
}

discard_staged() {
  find "$prefix" -name "*$suffix" -exec rm -f {} + 2>/dev/null || true
}

on_failure() {
  log "update failed (line $1); keeping the installed copy"
  discard_staged
  start_agent
  exit 1
}
trap 'on_failure $LINENO' ERR

log "installing from $here into $prefix"

# The agent ends 0.7 s after starting this script; give it 30 s, then end it.
if [[ -n "$old_pid" ]]; then
  for _ in $(seq 1 300); do
    kill -0 "$old_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$old_pid" 2>/dev/null; then
    log "agent $old_pid still running; ending it"
    kill "$old_pid" 2>/dev/null || true
    sleep 1
  fi
fi

[[ -x "$here/bin/lumivo-remote-agent" ]] || { log "package holds no bin/lumivo-remote-agent"; false; }

# Stage: every file and link of the new tree beside its destination.
staged=()
while IFS= read -r -d '' source; do
  relative="${source#"$here"/}"
  [[ "$relative" == "install_linux.sh" ]] && continue
  destination="$prefix/$relative"
  mkdir -p "$(dirname "$destination")"
  cp -P --preserve=mode "$source" "$destination$suffix"
  staged+=("$destination")
done < <(find "$here" \( -type f -o -type l \) -print0)

# Commit: renames within one folder, each atomic; a running program keeps its old files.
for destination in "${staged[@]}"; do
  mv -f "$destination$suffix" "$destination"
done

trap - ERR
log "installed ${#staged[@]} files"
start_agent
