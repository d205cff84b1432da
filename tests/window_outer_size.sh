#!/usr/bin/env bash
# Starts the real window under Xvfb with the openbox window manager and checks that its
# frame, caption included, is 575 x 641 with its top-left corner at (240, 169).
set -euo pipefail
executable=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
touch "$root/wood_u1_v1.tif"

xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  root=$1 executable=$2
  openbox >/dev/null 2>&1 &
  manager=$!
  # openbox owns the screen once it has set _NET_SUPPORTING_WM_CHECK on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  (cd "$root" && exec env QT_QPA_PLATFORM=xcb XDG_STATE_HOME="$root" "$executable") </dev/null >/dev/null 2>&1 &
  program=$!
  frame=""
  # The frame once the window manager has framed the window and the window has sized itself in it.
  for _ in $(seq 150); do
    if client=$(xwininfo -name "Batch convert" 2>/dev/null | awk "/Window id:/ {print \$4}") && [ -n "$client" ]; then
      parent=$(xwininfo -children -id "$client" | awk "/Parent window id:/ {print \$4}")
      frame=$(xwininfo -id "$parent" | awk "/Absolute upper-left X:/ {x=\$4} /Absolute upper-left Y:/ {y=\$4} /Width:/ {w=\$2} /Height:/ {h=\$2} END {print x\",\"y\" \"w\"x\"h}")
      [ "$frame" = "240,169 575x641" ] && break
    fi
    sleep 0.1
  done
  kill "$program" "$manager" 2>/dev/null || true
  wait "$program" "$manager" 2>/dev/null || true
  if [ "$frame" != "240,169 575x641" ]; then
    echo "FAIL the frame is \"$frame\", not \"240,169 575x641\""
    exit 1
  fi
  echo "ok   the frame is $frame"
' outer_size "$root" "$executable"
