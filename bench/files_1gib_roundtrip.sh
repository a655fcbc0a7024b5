#!/usr/bin/env bash
# A 1 GiB file through the LAN API in chunks, up (`files.write` by `lumivoctl files put`) and back
# down (`files.read` by `lumivoctl files get`): both copies must be byte-exact (SHA-256), the agent's
# peak resident memory must stay under the bound, and no temporary file may be left behind (the
# transfer folder holds the one file, the agent's TMPDIR stays empty). Runs in a private network
# namespace (as root), so the agent's single-instance port and the LAN API port are its own.
# Usage: bench/files_1gib_roundtrip.sh [megabytes] [chunk-bytes] [rss-bound-MB]
#        (defaults 1024, 4194304 and 256; BUILD_DIR as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
megabytes=${1:-1024}
chunk=${2:-4194304}
bound_mb=${3:-256}

. "$root/bench/private_network.sh" "$@"

binary=$build/src/host/lumivo-remote-agent
cli=$build/tools/lumivoctl/lumivoctl
port=18797
token=bench-token
home=$(mktemp -d)
agent_pid=
trap 'kill "$agent_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/tmp" "$home/out" "$home/runtime"
chmod 700 "$home/runtime"
folder=$home/Downloads/Lumivo

. "$root/bench/agent_start.sh"
paired_lan_settings "$port" "$token"
start_agent "$home" HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
  "${lan_settings[@]}"
wait_for_lan_api "$home" "$port"

status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$agent_pid/status"; }
echo "file: $megabytes MiB, chunk $chunk bytes; agent RSS at start $(($(status_kb VmRSS) / 1024)) MB"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$home/out/source.bin"
source_hash=$(sha256sum <"$home/out/source.bin" | cut -d' ' -f1)

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
put_s=$(seconds env LUMIVO_TOKEN=$token "$cli" --agent "127.0.0.1:$port" files put "$home/out/source.bin" \
  --name big.bin --chunk-size "$chunk")
up_hash=$(sha256sum <"$folder/big.bin" | cut -d' ' -f1)
get_s=$(seconds env LUMIVO_TOKEN=$token "$cli" --agent "127.0.0.1:$port" files get big.bin \
  -o "$home/out/back.bin" --chunk-size "$chunk")
down_hash=$(sha256sum <"$home/out/back.bin" | cut -d' ' -f1)

peak_mb=$(($(status_kb VmHWM) / 1024))
left=$(ls -A "$folder" | tr '\n' ' ')
temporary=$(ls -A "$home/tmp" | tr '\n' ' ')
echo "files.write (put): ${put_s} s, $(awk -v m="$megabytes" -v s="$put_s" 'BEGIN { printf "%.0f", m / s }') MB/s"
echo "files.read (get):  ${get_s} s, $(awk -v m="$megabytes" -v s="$get_s" 'BEGIN { printf "%.0f", m / s }') MB/s"
echo "SHA-256 source $source_hash"
echo "SHA-256 on agent $up_hash, downloaded $down_hash"
echo "agent peak RSS (VmHWM) ${peak_mb} MB, RSS now $(($(status_kb VmRSS) / 1024)) MB, bound ${bound_mb} MB"
echo "transfer folder holds: ${left:-nothing}; agent TMPDIR holds: ${temporary:-nothing}"
failed=0
[ "$up_hash" = "$source_hash" ] || { echo "FAIL: the uploaded file differs" >&2; failed=1; }
[ "$down_hash" = "$source_hash" ] || { echo "FAIL: the downloaded file differs" >&2; failed=1; }
[ "$peak_mb" -le "$bound_mb" ] || { echo "FAIL: peak RSS above ${bound_mb} MB" >&2; failed=1; }
[ "$left" = "big.bin " ] || { echo "FAIL: the transfer folder holds more than the file" >&2; failed=1; }
[ -z "$temporary" ] || { echo "FAIL: temporary files left" >&2; failed=1; }
[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
