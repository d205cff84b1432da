#!/usr/bin/env bash
# Starts the real executable under Xvfb in a folder with one tile file, waits for the
# window "Batch convert", checks where it stands and how large it is, and ends it.
set -euo pipefail
executable=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/wood_u1_v1.tif"
cd "$folder"

# -noreset: an X server resets when its last client goes and refuses connections
# meanwhile; the next program started must find it up.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  QT_QPA_PLATFORM=xcb "$1" &
  program=$!
  info=""
  for _ in $(seq 150); do
    info=$(xwininfo -name "Batch convert" 2>/dev/null) && break
    sleep 0.1
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  [ -n "$info" ] || { echo "no window named \"Batch convert\" appeared"; exit 1; }
  echo "$info" | grep -E "Absolute|Width|Height"
  grep -q "Absolute upper-left X:  240" <<<"$info" || { echo "window is not at x 240"; exit 1; }
  grep -q "Absolute upper-left Y:  169" <<<"$info" || { echo "window is not at y 169"; exit 1; }
  grep -q "Width: 575" <<<"$info" || { echo "window is not 575 wide"; exit 1; }
  grep -q "Height: 641" <<<"$info" || { echo "window is not 641 high"; exit 1; }
' smoke "$executable"
