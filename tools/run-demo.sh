#!/usr/bin/env bash
# The demonstration on a fresh machine: install what is missing, build
# Quorrin, Vorbisk and ocserver (only those, with the build type the test
# command uses), then start Quorrin on its embedded server through the
# launcher, which makes the server on the first run. Arguments go to the
# launcher (see tools/demo-launcher.sh --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

case ${1:-} in
  -h | --help) exec bash "$root/tools/demo-launcher.sh" --help ;;
esac
# Refused before anything is installed or built: the program needs a screen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: no display: Quorrin is a window program; start it on a graphical desktop" \
    "(neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target Quorrin VorbiskMain ocserver
BUILD_DIR=$build exec bash "$root/tools/demo-launcher.sh" "$@"
