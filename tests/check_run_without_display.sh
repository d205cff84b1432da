#!/usr/bin/env bash
# check_run_without_display.sh RUN_SH
# Runs a copy of RUN_SH with neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM
# set, among stand-ins for dpkg-query, cmake and ctest (every package installed, every
# step done) and for the built window: "run.sh" must say in one line on standard error
# that there is no display and exit 1 before it sets up or starts anything, while
# "run.sh test" goes through its steps as before.
set -uo pipefail
run_sh=$(realpath "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$run_sh" "$folder/run.sh"
mkdir -p "$folder/bin" "$folder/build/app"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s tests passed"\n' "$tool" >"$folder/bin/$tool"
done
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$folder/bin/dpkg-query"
printf '#!/bin/sh\ntouch "%s/window-started"\n' "$folder" >"$folder/build/app/tile2udim"
chmod +x "$folder"/bin/* "$folder/build/app/tile2udim"

failures=0
# run ACTION...: runs the copy of run.sh without a display; sets status, out and err.
run() {
  out=$(cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$folder/bin:$PATH" \
        ./run.sh "$@" 2>"$folder/stderr")
  status=$?
  err=$(cat "$folder/stderr")
}
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

run
[ "$status" -eq 1 ] || fail "run.sh without a display exits with $status, not 1"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "run.sh without a display writes not one line on standard error: $err"
grep -qi "no display" <<<"$err" || fail "run.sh without a display does not say so: $err"
[ -z "$out" ] || fail "run.sh without a display sets up before it stops: $out"
[ ! -e "$folder/window-started" ] || fail "run.sh without a display starts the window"
[ ! -e "$folder/build/logs" ] || fail "run.sh without a display writes logs"
echo "run.sh without a display: exit $status, \"$err\""

run test
[ "$status" -eq 0 ] || fail "run.sh test without a display exits with $status: $err"
grep -q "^testing$" <<<"$out" || fail "run.sh test without a display does not test: $out"
[ -z "$err" ] || fail "run.sh test without a display complains: $err"
echo "run.sh test without a display: exit $status"
exit $((failures > 0))
