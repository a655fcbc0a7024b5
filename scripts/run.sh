#!/usr/bin/env bash
# Installs what is needed, builds only the agent (its host executable, its library and QML), and
# runs it in the foreground. Without a display it runs headless; its LAN API listens on port 8765
# (CMS_AGENT_PORT) and it waits for pairing. Arguments go to the agent (--help lists them).
#   ./scripts/run.sh --demo   also starts the reference management server on loopback, pairs the
#                             agent with it by install code and prints what to try (see demo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi

"$root/scripts/setup.sh"
targets=(lumivo-remote-agent)
[ "$demo" = 1 ] && targets+=(lumivo-mgmt-server)
[ -f "$build/build.ninja" ] || echo "run: first build of the agent (about 280 steps): 5 to 10 minutes on 4 cores; later builds redo only what changed"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "$(nproc)"

if [ "$demo" = 1 ]; then
  exec "$root/scripts/demo.sh" "$@"
fi
exec "$build/src/host/lumivo-remote-agent" "$@"
