#!/usr/bin/env bash
# Installs what the fuzz build needs besides the project's own packages: clang 14 with its
# sanitizer and libFuzzer runtimes. The default build never needs these.
set -euo pipefail

packages=(clang-14 libclang-rt-14-dev libfuzzer-14-dev)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "fuzz-setup: run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "fuzz-setup: all packages present"
  exit 0
fi
echo "fuzz-setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
