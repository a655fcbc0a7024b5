#!/bin/bash
# Builds the Debian package from a configured and built build folder (the test build does: CI
# packs what it has just tested instead of building a second time).
#
#   build-deb.sh BUILD_DIR OUT_DIR
#
# Prints the package's path. The agent, lumivoctl and the package's documents must be built (the
# default target builds them).
set -euo pipefail

if [[ $# -ne 2 ]]; then
  sed -n '2,8p' "$0" >&2
  exit 2
fi
build_dir="$(cd "$1" && pwd)"
mkdir -p "$2"
out_dir="$(cd "$2" && pwd)"
command -v file >/dev/null || { echo "build-deb: the file tool is missing (scripts/setup.sh --package)" >&2; exit 1; }

# CPack stages the tree under OUT_DIR; only the package stays.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out_dir" >/dev/null
rm -rf "$out_dir/_CPack_Packages"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")"
deb="$out_dir/lumivo-remote-agent_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { echo "build-deb: cpack wrote no $deb" >&2; exit 1; }
echo "$deb"
