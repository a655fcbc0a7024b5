#!/bin/sh
# Runs ui_bench with its own copies of the scene's libraries, QML modules and fonts, bind-mounted
# over the originals in a private mount namespace. On a shared machine other Qt Quick processes map
# the same files, and the system keeps pages another process maps, so the release's given-back file
# pages would not show in the resident size; a kiosk runs no such neighbour.
# Usage (as root): bench/ui_bench_private_pages.sh BUILD_DIR [ui_bench arguments]
set -eu
build=$(realpath "$1")
shift
copies=$(mktemp -d "$build/scene-pages-XXXXXX")
trap 'rm -rf "$copies"' EXIT
libs=/usr/lib/x86_64-linux-gnu
cp -a "$libs/qt6/qml" "$copies/qml"
cp -a /usr/share/fonts/opentype/noto "$copies/noto"
for lib in "$libs"/libQt6Quick*.so.6.* "$libs"/libQt6Qml*.so.6.* "$libs"/libQt6LabsPlatform.so.6.*; do
    [ -f "$lib" ] && [ ! -L "$lib" ] && cp "$lib" "$copies/"
done
sync # written pages stay in memory until they are on disk
unshare -m sh -eu -c '
    copies=$1 libs=$2 build=$3
    shift 3
    mount --bind "$copies/qml" "$libs/qt6/qml"
    mount --bind "$copies/noto" /usr/share/fonts/opentype/noto
    for copy in "$copies"/libQt6*; do
        mount --bind "$copy" "$libs/${copy##*/}"
    done
    exec "$build/bench/ui_bench" "$@"
' sh "$copies" "$libs" "$build" "$@"
