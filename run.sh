#!/usr/bin/env bash
# Sets up, builds and starts tile2udim on Debian 12.
#   ./run.sh         install what is missing, build (Release), start the window on the
#                    folder run.sh was started in (it needs a display: DISPLAY or WAYLAND_DISPLAY)
#   ./run.sh test    the same set-up, then the whole test suite, headless
#   ./run.sh bench   the same set-up, then the benchmarks
# Each step prints one line and writes its output to build/logs/STEP.log; when a step
# fails, its log is shown. TILE2UDIM_CMAKE_ARGS adds arguments to the configure step.
set -euo pipefail

usage="usage: $0 [test|bench]"
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }
action=${1:-}
case $action in
  "" | test | bench) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

# The window needs a display; without one Qt would abort inside the program.
if [ -z "$action" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "$0: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); \"$0 test\" runs the tests without one" >&2
  exit 1
fi

caller=$PWD
cd "$(dirname "$0")"
repository=$PWD
logs=$repository/build/logs
mkdir -p "$logs"
jobs=$(nproc)

# step TEXT LOG COMMAND...: prints TEXT, runs COMMAND with its output in build/logs/LOG.log,
# and shows that log and stops when COMMAND fails.
step() {
  local text=$1 log=$logs/$2.log
  shift 2
  echo "$text"
  if ! "$@" >"$log" 2>&1; then
    echo "$text failed; its output (${log#"$repository"/}):" >&2
    cat "$log" >&2
    exit 1
  fi
}

packages=(build-essential cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-tools-dev
          qt6-translations-l10n qt6-qpa-plugins libgtest-dev
          libopenexr-dev libtiff-dev libpng-dev libjpeg-dev
          xvfb xauth x11-utils openbox fonts-dejavu-core dbus at-spi2-core python3-pyatspi
          man-db mandoc bash-completion desktop-file-utils appstream lintian dpkg-dev debhelper file
          bindfs fuse3 fusefat dosfstools sshfs openssh-server openssh-client
          zsh fish)
missing=()
for package in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *"install ok installed"* ]] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "installing ${missing[*]} needs root or sudo" >&2; exit 1; }
    sudo=(sudo)
  fi
  install_packages() {
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update -qq && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
  }
  step "installing ${#missing[@]} packages: ${missing[*]}" install install_packages
fi

# shellcheck disable=SC2086 # TILE2UDIM_CMAKE_ARGS holds several arguments
step "configuring" configure cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${TILE2UDIM_CMAKE_ARGS:-}
step "building" build cmake --build build -j"$jobs"

case $action in
  test)
    # Headless: the widget tests on Qt's offscreen platform, the real window under Xvfb;
    # a test that waits (on a stray modal box, say) fails after a minute.
    export QT_QPA_PLATFORM=offscreen
    step "testing" test ctest --test-dir build --output-on-failure -j"$jobs" --timeout 60
    sed -n '/tests passed/,$p' "$logs/test.log"
    ;;
  bench)
    for benchmark in build/bench/bench_*; do
      echo "== ${benchmark##*/}"
      "$benchmark"
    done
    ;;
  "")
    cd "$caller"
    exec "$repository/build/app/tile2udim"
    ;;
esac
