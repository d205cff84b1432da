#!/usr/bin/env bash
# Starts the real window under Xvfb with each argument below, from a start folder, waits
# for the window "Batch convert" and checks the folder the program stands in: the folder
# given, the folder of the file given, or the start folder for anything else.
set -euo pipefail
executable=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
odd=$(printf 'caf\xe9') # not valid UTF-8
mkdir -p "$root/start" "$root/textures" "$root/$odd"
touch "$root/start/wood_u1_v1.tif" "$root/textures/wood_u1_v1.tif"

# -noreset: an X server resets when its last client goes and refuses connections
# meanwhile; the next program started must find it up.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  root=$1 executable=$2 odd=$3
  failures=0
  check() { # ARGUMENT FOLDER: started with ARGUMENT, the window opens on FOLDER
    local argument=$1 expected=$2 found="" folder program
    (cd "$root/start" && exec env QT_QPA_PLATFORM=xcb "$executable" "$argument") </dev/null &
    program=$!
    for _ in $(seq 150); do
      xwininfo -name "Batch convert" >/dev/null 2>&1 && { found=yes; break; }
      sleep 0.1
    done
    folder=$(readlink "/proc/$program/cwd" || true)
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    if [ -z "$found" ]; then
      echo "FAIL \"$argument\": no window appeared"; failures=$((failures + 1))
    elif [ "$folder" != "$expected" ]; then
      echo "FAIL \"$argument\": window opened on \"$folder\", not on \"$expected\""; failures=$((failures + 1))
    else
      echo "ok   \"$argument\" -> $folder"
    fi
  }
  check "$root/textures"                 "$root/textures"
  check ../textures                      "$root/textures"
  check "$root/textures/wood_u1_v1.tif"  "$root/textures"
  check wood_u1_v1.tif                   "$root/start"
  check "$root/missing"                  "$root/start"
  check "$root/missing/wood_u1_v1.tif"   "$root/start"
  check -reverse                         "$root/start"
  check "$root/$odd"                     "$root/$odd"
  exit $((failures > 0))
' start_folder "$root" "$executable" "$odd"
