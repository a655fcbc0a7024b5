#!/usr/bin/env bash
# Installs the Debian packages the project needs: by default what building and running the agent
# needs; --package adds what building its Debian package needs, --test what its tests and
# benchmarks need (the package's too: CI checks it), --fuzz clang for the fuzz build. Flags combine.
# Idempotent: packages already present are left alone; apt-get update runs once per call.
set -euo pipefail

# One group per line, so additions merge cleanly.
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-declarative-dev
  qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qt-labs-platform qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  fonts-noto-cjk fonts-material-design-icons-iconfont libgl1-mesa-dri qt6-translations-l10n
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  gstreamer1.0-nice gstreamer1.0-x libnice10
  libhttp-parser-dev nlohmann-json3-dev libturbojpeg0-dev libyuv-dev
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxfixes-dev libxdamage-dev libxi-dev
  libx11-xcb-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-xfixes0-dev
  x11-xserver-utils
  openssl ca-certificates procps iproute2 traceroute unzip
  libsodium-dev libarchive-dev
  # Wayland sessions (wlroots compositors): the window's platform plugin, protocol generation and
  # keymaps for the backend.
  qt6-wayland libwayland-dev wayland-protocols libxkbcommon-dev
)
package_packages=(
  file dpkg-dev zip minisign gpg
)
test_packages=(
  "${package_packages[@]}"
  lintian fakeroot
  chromium
  xvfb x11-utils xdotool gstreamer1.0-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  wrk curl time python3
  dbus-daemon wakeonlan
  nftables miniupnpd miniupnpd-nftables
  # A headless wlroots compositor for the Wayland backend's tests.
  sway
)
# clang 14 with its sanitizer and libFuzzer runtimes for scripts/fuzz.sh.
fuzz_packages=(
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
)
for flag in "$@"; do
  case "$flag" in
    --package) packages+=("${package_packages[@]}") ;;
    --test) packages+=("${test_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "setup: unknown option $flag (--package, --test, --fuzz)" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi

# The agent's single-instance port lies in the kernel's ephemeral range: reserve it so no outgoing
# connection of another program is ever given it. Kept across reboots in sysctl.d; the running
# kernel's list is extended rather than replaced.
reserve_lock_port() {
  local port=47654 key=net.ipv4.ip_local_reserved_ports current
  current=$(sysctl -n "$key" 2>/dev/null) || { echo "setup: cannot read $key; port $port not reserved" >&2; return 0; }
  echo "$key = $port" | "${sudo_cmd[@]}" tee /etc/sysctl.d/60-lumivo-remote-agent.conf >/dev/null || true
  case ",$current," in
    *",$port,"*) ;;
    *) "${sudo_cmd[@]}" sysctl -q -w "$key=${current:+$current,}$port" ||
         echo "setup: could not reserve port $port ($key)" >&2 ;;
  esac
}
reserve_lock_port

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
