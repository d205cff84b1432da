#!/usr/bin/env bash
# Starts the real window under Xvfb on a session bus of its own (dbus-run-session) with
# Qt's accessibility on, and reads it through AT-SPI as a screen reader does
# (window_accessible.py). Skips, saying what is missing, without pyatspi or dbus.
set -euo pipefail
executable=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
python=/usr/bin/python3
for program in xvfb-run dbus-run-session "$python"; do
  command -v "$program" >/dev/null || { echo "skipped: needs $program (xvfb, dbus), which is not installed"; exit 77; }
done
"$python" -c "import pyatspi" 2>/dev/null || { echo "skipped: needs python3-pyatspi, which is not installed"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "skipped: needs at-spi2-core, which is not installed"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# A 3 x 2 set with tile 1013 (u3_v2) missing.
mkdir "$root/tex" "$root/state"
for tile in u1_v1 u2_v1 u3_v1 u1_v2 u2_v2; do
  echo "$tile" >"$root/tex/wood_${tile}.tif"
done
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  dbus-run-session -- "$python" "$here/window_accessible.py" "$executable" "$root/tex" "$root/state"
