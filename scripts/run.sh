#!/usr/bin/env bash
# Installs what is needed, builds only the agent (its host executable, its library and QML), and
# runs it in the foreground. Without a display it runs headless; its LAN API listens on
# 127.0.0.1:8765 (CMS_AGENT_BIND=0.0.0.0 opens it to the LAN; CMS_AGENT_PORT) and it waits for
# pairing. Arguments go to the agent (--help lists them).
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
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run: first build of the agent (about 440 steps): 5 to 10 minutes on 4 cores; later builds redo only what changed"
  # Tests and benchmarks need the test packages (scripts/test.sh installs them and turns them on).
  export CMAKE_ARGS="-DLUMIVO_BUILD_TESTS=OFF -DLUMIVO_BUILD_BENCH=OFF ${CMAKE_ARGS:-}"
fi
BUILD_DIR=$build "$root/scripts/build.sh" "${targets[@]}"

if [ "$demo" = 1 ]; then
  exec "$root/scripts/demo.sh" "$@"
fi

# The LAN API takes commands from whoever holds the token, and an unpaired agent accepts a pairing
# from whoever reaches it: a trial run listens on this machine only unless told otherwise.
if [ -z "${CMS_AGENT_BIND+set}" ]; then
  export CMS_AGENT_BIND=127.0.0.1
  echo "run: LAN API on 127.0.0.1 only; CMS_AGENT_BIND=0.0.0.0 ./scripts/run.sh opens it to the LAN"
fi

exec "$build/src/host/lumivo-remote-agent" "$@"
