#!/usr/bin/env bash
# Sets up, builds and starts tile2udim on Debian 12.
#   ./run.sh         install what is missing, build (Release), start the window
#   ./run.sh test    the same set-up, then the whole test suite, headless
#   ./run.sh bench   the same set-up, then the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgtest-dev
          xvfb xauth x11-utils fonts-dejavu-core)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

case "${1:-}" in
  test)
    cd build
    ctest --output-on-failure -j"$jobs"
    ;;
  bench)
    for benchmark in build/bench/bench_*; do
      echo "== ${benchmark##*/}"
      "$benchmark"
    done
    ;;
  "")
    exec build/app/tile2udim
    ;;
  *)
    echo "usage: $0 [test|bench]" >&2
    exit 2
    ;;
esac
