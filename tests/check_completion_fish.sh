#!/usr/bin/env bash
# check_completion_fish.sh COMPLETION PROGRAM
# Loads the fish completion COMPLETION that tile2udim-rename (PROGRAM) printed of itself
# into fish, asks it (complete -C) what Tab offers at the end of each command line below,
# in a folder with a few files, and compares the candidates. Skipped (77) where fish is
# not installed.
set -euo pipefail
if ! command -v fish >/dev/null; then
  echo "fish is not installed: the fish completion is not tested"
  exit 77
fi
completion=$(realpath "$1")
program=$(realpath "$2")
folder=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$folder" "$work"' EXIT
mkdir "$folder/textures"
touch "$folder/wood_u1_v1.tif" "$folder/notes.txt" "$folder/textures/wood_u2_v1.tif" "$folder/--odd_u1_v1.tif"
mkdir -p "$work/.state/tile2udim"
touch "$work/.state/tile2udim/01798000000000000001.journal" "$work/.state/tile2udim/01798000000000000002.journal"
export XDG_STATE_HOME=$work/.state
ln -s "$program" "$work/tile2udim-rename"
cd "$folder"

failures=0
# check LINE HOW CANDIDATE...: Tab at the end of LINE offers exactly (or at least, for
# HOW = includes; or none of, for HOW = excludes) the CANDIDATEs.
check() {
  local line=$1 how=$2
  shift 2
  local expected offered ok=yes
  expected=$(printf "%s\n" "$@" | sed '/^$/d' | sort -u)
  offered=$(PATH="$work:$PATH" HOME=$work fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completion" "$line" |
            cut -f1 | sed '/^$/d' | sort -u)
  case $how in
    exactly) [[ $offered == "$expected" ]] || ok="" ;;
    includes) [[ -z $(comm -23 <(printf "%s\n" "$expected") <(printf "%s\n" "$offered")) ]] || ok="" ;;
    excludes) [[ -z $(comm -12 <(printf "%s\n" "$expected") <(printf "%s\n" "$offered")) ]] || ok="" ;;
  esac
  if [[ -n $ok ]]; then
    echo "ok   \"$line\": $(echo $offered)"
  else
    echo "FAIL \"$line\": offers [$(echo $offered)], expected $how [$(echo $expected)]"
    failures=$((failures + 1))
  fi
}

options=(--check --dry-run --recursive --quiet --undo --history --verify --ignore-base --no-history --help --version --from --to --jobs --udim-separator
         --sets --null --json --files0-from --apply)
# Every option, no word of the help's prose, and (as fish offers operands beside options)
# the file whose name starts with "--".
check "tile2udim-rename --"             exactly "${options[@]}" --odd_u1_v1.tif
check "tile2udim-rename --js"           exactly --json
check "tile2udim-rename --rec"          exactly --recursive
check "tile2udim-rename --comp"         exactly
check "tile2udim-rename --from "        exactly uv uv0 udim uv-any
check "tile2udim-rename --to=ud"        exactly --to=udim
check "tile2udim-rename -f "            exactly uv uv0 udim uv-any
# fish offers words that start with a dot only once a dot is typed.
check "tile2udim-rename --udim-separator " exactly _
check "tile2udim-rename --udim-separator ." exactly .
check "tile2udim-rename --undo "        exactly 01798000000000000001 01798000000000000002
check "tile2udim-rename wo"             exactly wood_u1_v1.tif
check "tile2udim-rename textures/"      exactly textures/wood_u2_v1.tif
check "tile2udim-rename --files0-from " includes notes.txt textures/ wood_u1_v1.tif
# After "--" only files and folders, also those that look like options.
check "tile2udim-rename -- "            includes notes.txt textures/ wood_u1_v1.tif
check "tile2udim-rename -- "            excludes "${options[@]}"
check "tile2udim-rename -- --"          exactly --odd_u1_v1.tif
check "tile2udim-rename -n -- --"       exactly --odd_u1_v1.tif
check "tile2udim-rename --help "        excludes notes.txt textures/ wood_u1_v1.tif
check "tile2udim-rename --history "     excludes notes.txt textures/ wood_u1_v1.tif
exit $((failures > 0))
