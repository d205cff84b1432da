#!/usr/bin/env bash
# check_debian_package.sh BUILD_FOLDER [CPACK]
# Builds the Debian package of BUILD_FOLDER with "cpack -G DEB" in a temporary folder,
# checks that it holds the programs and their companions, and runs lintian on it:
# any error fails; warnings and infos are printed.
set -euo pipefail
build=$(realpath "$1")
cpack=${2:-cpack}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
package=$(ls "$out"/*.deb)
echo "built ${package##*/}"

contents=$(dpkg-deb -c "$package" | awk '{print $NF}' | sed 's|^\./|/|')
missing=0
for file in /usr/bin/tile2udim /usr/bin/tile2udim-rename \
            /usr/share/man/man1/tile2udim.1.gz /usr/share/man/man1/tile2udim-rename.1.gz \
            /usr/share/bash-completion/completions/tile2udim-rename \
            /usr/share/applications/tile2udim.desktop /usr/share/icons/hicolor/scalable/apps/tile2udim.svg \
            /usr/share/metainfo/org.example.tile2udim.metainfo.xml \
            /usr/share/doc/tile2udim/copyright /usr/share/doc/tile2udim/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || { echo "the package lacks $file"; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1
[ "$(dpkg-deb -f "$package" Section)" = graphics ] || { echo "the package is not in section graphics"; exit 1; }

# lintian says when it runs as root; that is no finding.
lintian --fail-on error --display-info "$package" 2> >(grep -v 'running with root privileges' >&2)
