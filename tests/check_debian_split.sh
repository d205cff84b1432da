#!/usr/bin/env bash
# check_debian_split.sh BUILD_FOLDER DEBIAN_FOLDER
# Installs BUILD_FOLDER under /usr into a temporary folder, as the Debian build does,
# and checks that debian/*.install and debian/not-installed share what it installs out:
# each file goes to exactly one package or is listed as not installed, each line of
# those files matches something, and no program of the tool's package needs Qt.
set -euo pipefail
build=$(realpath "$1")
debian=$(realpath "$2")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cd "$root"

failures=0
declare -A owner
tool_files=()
# claim LIST: every file that the patterns of LIST (one a line, # for comments)
# match, as dh_install matches them: shell globs, a folder standing for all in it.
claim() {
  local list=$1 name=${1##*/} pattern match file
  name=${name%.install}
  while read -r pattern; do
    [[ -z $pattern || $pattern == \#* ]] && continue
    local matched=""
    # shellcheck disable=SC2086 # the pattern is a glob
    for match in ${pattern#/}; do
      [ -e "$match" ] || continue
      while IFS= read -r file; do
        matched=yes
        if [[ -n ${owner[$file]:-} && ${owner[$file]} != "$name" ]]; then
          echo "FAIL /$file goes to both ${owner[$file]} and $name"
          failures=$((failures + 1))
        fi
        owner[$file]=$name
        [[ $name != tile2udim-rename ]] || tool_files+=("$file")
      done < <(find "$match" \( -type f -o -type l \))
    done
    [[ -n $matched ]] || { echo "FAIL $name: \"$pattern\" matches nothing that the build installs"; failures=$((failures + 1)); }
  done <"$list"
}
for list in "$debian"/*.install "$debian/not-installed"; do
  claim "$list"
done

while IFS= read -r file; do
  [[ -n ${owner[$file]:-} ]] || { echo "FAIL /$file is installed but in no package"; failures=$((failures + 1)); }
done < <(find usr \( -type f -o -type l \))

for file in "${tool_files[@]}"; do
  if readelf -d "$file" 2>/dev/null | grep -q 'NEEDED.*libQt'; then
    echo "FAIL /$file of tile2udim-rename needs Qt"
    failures=$((failures + 1))
  fi
done

for file in $(printf '%s\n' "${!owner[@]}" | sort); do
  echo "/$file: ${owner[$file]}"
done
exit $((failures > 0))
