#!/bin/bash
# Installs the agent tree this script sits in over an installed copy, then starts the agent.
#
#   install_linux.sh PREFIX [OLD_PID]
#   install_linux.sh --recover PREFIX
#
# The running agent starts it (detached) from an update package it has verified, then ends. The
# script waits for that agent to be gone and builds the new tree in a folder beside PREFIX: the
# installed tree hard-linked (so files the package does not carry stay), the package's files
# copied over it as new files. One exchange of the two folders then switches every file at
# once, and the old tree is removed. Killed at any point, PREFIX holds the old tree or the new
# one, whole; "--recover" (run by the agent's hand-over when this script dies) removes what a
# killed run left beside PREFIX and starts the agent. Whatever happens, the agent under PREFIX is
# started again at the end.
set -euo pipefail
shopt -s nullglob

recovering=false
if [[ "${1:-}" == "--recover" ]]; then
  recovering=true
  shift
fi
prefix="${1:?usage: install_linux.sh PREFIX [OLD_PID] | --recover PREFIX}"
prefix="${prefix%/}"
old_pid="${2:-}"
# Only a real process id: "kill 0" would end this script's own process group.
[[ "$old_pid" =~ ^[1-9][0-9]*$ ]] || old_pid=""
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
parent="$(dirname "$prefix")"
name="$(basename "$prefix")"
stage="$parent/.$name.lumivo-stage.$$"
moved="$parent/.$name.lumivo-old.$$"
state_dir="${XDG_STATE_HOME:-${HOME:-/tmp}/.local/state}/lumivo-remote-agent"
mkdir -p "$state_dir" 2>/dev/null || state_dir="${TMPDIR:-/tmp}"
log_file="$state_dir/update.log"
unit="lumivo-remote-agent.service"

log() { printf '%s install_linux: %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >>"$log_file"; }

start_agent() {
  # Under the user service manager the unit runs the agent: restarting it replaces a copy the
  # manager may already have brought back from the old tree.
  if [[ -n "${XDG_RUNTIME_DIR:-}" && -S "$XDG_RUNTIME_DIR/systemd/private" ]] &&
    systemctl --user cat "$unit" >/dev/null 2>&1; then
    log "restarting $unit"
    systemctl --user restart "$unit" && return
  fi
  log "starting $prefix/bin/lumivo-remote-agent"
  cd "${HOME:-/}" 2>/dev/null || cd /
  setsid "$prefix/bin/lumivo-remote-agent" --autostart </dev/null >>"$log_file" 2>&1 &
}

# What a killed run leaves beside PREFIX: a half-built tree, or the old tree after the switch. A
# run killed between the two renames of the fallback switch left no PREFIX: its old tree goes back.
remove_leftovers() {
  if [[ ! -e "$prefix" ]]; then
    for old in "$parent/.$name.lumivo-old."*; do
      mv -T "$old" "$prefix" && log "put the old tree back" && break
    done
  fi
  local leftover
  for leftover in "$parent/.$name.lumivo-stage."* "$parent/.$name.lumivo-old."*; do
    rm -rf "$leftover"
  done
}

# renameat2(2) with RENAME_EXCHANGE: both names switch in one step, so no moment exists where
# PREFIX is missing or half old, half new.
exchange() {
  local number
  case "$(uname -m)" in
  x86_64) number=316 ;;
  aarch64 | riscv64) number=276 ;;
  i?86) number=353 ;;
  armv6l | armv7l) number=382 ;;
  *) return 1 ;;
  esac
  command -v perl >/dev/null || return 1
  perl -e 'exit(syscall($ARGV[0] + 0, -100, $ARGV[1], -100, $ARGV[2], 2) == 0 ? 0 : 1)' "$number" "$1" "$2"
}

if $recovering; then
  log "recovering $prefix after an interrupted install"
  remove_leftovers
  start_agent
  exit 0
fi

on_failure() {
  log "update failed (line $1); keeping the installed copy"
  rm -rf "$stage"
  [[ -e "$prefix" ]] || mv -T "$moved" "$prefix" 2>/dev/null || true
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
[[ -d "$prefix" ]] || { log "no installed tree at $prefix"; false; }
remove_leftovers

# Build: the installed tree (hard links where the file system allows), then every file and link
# of the package written as a new file, so the installed one is never written through a link.
cp -al "$prefix/." "$stage" 2>/dev/null || { rm -rf "$stage"; cp -a "$prefix/." "$stage"; }
count=0
while IFS= read -r -d '' source; do
  relative="${source#"$here"/}"
  [[ "$relative" == "install_linux.sh" ]] && continue
  mkdir -p "$stage/$(dirname "$relative")"
  cp -P --preserve=mode --remove-destination "$source" "$stage/$relative"
  count=$((count + 1))
done < <(find "$here" \( -type f -o -type l \) -print0)

# Switch: one exchange; where the system cannot exchange, two renames whose gap remove_leftovers
# mends.
if ! exchange "$stage" "$prefix"; then
  log "no atomic exchange here; switching by two renames"
  mv -T "$prefix" "$moved"
  mv -T "$stage" "$prefix"
  stage="$moved"
fi
trap - ERR
log "installed $count files"
# The old tree; a running program keeps the files it has open.
rm -rf "$stage"
start_agent
