#!/usr/bin/env bash
# check_completion.sh BASH_COMPLETION COMPLETION PROGRAM
# Loads bash-completion (BASH_COMPLETION is its bash_completion script) and the completion
# COMPLETION that tile2udim-rename (PROGRAM) printed of itself, then completes each
# command line below as bash does on Tab, in a folder with a few files, and compares the
# candidates.
set -euo pipefail
bash_completion=$(realpath "$1")
completion=$(realpath "$2")
program=$(realpath "$3")
folder=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$folder" "$bin"' EXIT
mkdir "$folder/textures"
touch "$folder/wood_u1_v1.tif" "$folder/notes.txt" "$folder/.hidden" "$folder/textures/wood_u2_v1.tif" "$folder/--odd_u1_v1.tif"
ln -s "$program" "$bin/tile2udim-rename"
# An undo history of two batches, and a file beside them that is no journal.
mkdir -p "$bin/.state/tile2udim"
touch "$bin/.state/tile2udim/01798000000000000001.journal" "$bin/.state/tile2udim/01798000000000000002.journal" \
  "$bin/.state/tile2udim/01798000000000000001.undone"
export XDG_STATE_HOME=$bin/.state
cd "$folder"

PATH="$bin:$PATH" bash --norc --noprofile -c '
  source "$1"
  source "$2"
  failures=0
  # check LINE HOW CANDIDATE...: Tab at the end of LINE offers exactly (or at least,
  # for HOW = includes) the CANDIDATEs.
  check() {
    local line=$1 how=$2
    shift 2
    local expected
    expected=$(printf "%s\n" "$@" | sort)
    # bash splits the line into words at blanks and at "=", the last word being the one
    # under the cursor (empty after a blank).
    local split=${line//=/ = }
    read -r -a COMP_WORDS <<<"$split"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    _tile2udim_rename tile2udim-rename "$cur" "$prev" 2>/dev/null
    local offered
    offered=$(printf "%s\n" "${COMPREPLY[@]}" | sed "/^\$/d" | sort)
    local ok=yes
    if [[ $how == exactly ]]; then
      [[ $offered == "$expected" ]] || ok=""
    else
      [[ -z $(comm -23 <(printf "%s\n" "$expected") <(printf "%s\n" "$offered")) ]] || ok=""
    fi
    if [[ -n $ok ]]; then
      echo "ok   \"$line\": $(echo $offered)"
    else
      echo "FAIL \"$line\": offers [$(echo $offered)], expected $how [$(echo $expected)]"
      failures=$((failures + 1))
    fi
  }

  # The forms the program itself lists in --help, under "Tile forms".
  forms=($(tile2udim-rename --help | sed -n "/^Tile forms/,/^\$/s/^  \([a-z0-9]\{1,\}\)  .*/\1/p"))
  [[ ${#forms[@]} -ge 3 ]] || { echo "FAIL: tile2udim-rename --help lists no tile forms"; failures=$((failures + 1)); }

  # Every option of the program, and nothing else (no word of the help'"'"'s prose, no
  # option the help leaves out).
  check "tile2udim-rename --"            exactly --check --dry-run --recursive --quiet --undo --history --verify --ignore-base --no-history --help --version \
                                                 --from= --to= --jobs= --udim-separator= --sets --null --json --files0-from= --apply=
  check "tile2udim-rename -"             exactly --check --dry-run --recursive --quiet --undo --history --verify --ignore-base --no-history --help --version \
                                                 --from= --to= --jobs= --udim-separator= --sets --null --json --files0-from= --apply= \
                                                 -f -t -n -r -q -j -0 -h -V
  check "tile2udim-rename --js"          exactly --json
  check "tile2udim-rename --files"       exactly --files0-from=
  check "tile2udim-rename --comp"        exactly
  check "tile2udim-rename --rec"         exactly --recursive
  check "tile2udim-rename -n --q"        exactly --quiet
  check "tile2udim-rename --from "       exactly "${forms[@]}" uv-any
  check "tile2udim-rename --to ud"       exactly udim
  check "tile2udim-rename -f uv"         exactly uv uv-any uv0
  check "tile2udim-rename -r -t "        exactly "${forms[@]}"
  check "tile2udim-rename --to="         exactly "${forms[@]}"
  check "tile2udim-rename --udim-separator=" exactly . _
  check "tile2udim-rename --udim-separator " exactly . _
  check "tile2udim-rename --from=uv0"    exactly uv0
  check "tile2udim-rename "              exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  # After "--" only files and folders, also those that look like options.
  check "tile2udim-rename -- "           exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  check "tile2udim-rename -- --"         exactly --odd_u1_v1.tif
  check "tile2udim-rename -n -- -"       exactly --odd_u1_v1.tif
  check "tile2udim-rename -- --help "    exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  check "tile2udim-rename -- --from "    exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  check "tile2udim-rename --files0-from " exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  check "tile2udim-rename --files0-from=no" exactly notes.txt
  check "tile2udim-rename --files0-from=list " exactly
  check "tile2udim-rename -h "           exactly
  check "tile2udim-rename -V "           exactly
  check "tile2udim-rename -r tex"        exactly textures
  check "tile2udim-rename textures/"     exactly textures/wood_u2_v1.tif
  check "tile2udim-rename --to udim wo"  exactly wood_u1_v1.tif
  check "tile2udim-rename -j "           exactly
  check "tile2udim-rename --jobs="       exactly
  check "tile2udim-rename -nj "          exactly
  check "tile2udim-rename -j 4 tex"      exactly textures
  check "tile2udim-rename --help "       exactly
  check "tile2udim-rename --un"          exactly --undo
  check "tile2udim-rename --hist"        exactly --history
  check "tile2udim-rename --undo "       exactly 01798000000000000001 01798000000000000002
  check "tile2udim-rename --undo 017980000000000000002" exactly
  check "tile2udim-rename -n --undo 01798000000000000002" exactly 01798000000000000002
  check "tile2udim-rename -n --undo --q" exactly --quiet
  check "tile2udim-rename --history "    exactly 01798000000000000001 01798000000000000002
  check "tile2udim-rename --apply "      exactly .hidden notes.txt textures wood_u1_v1.tif --odd_u1_v1.tif
  exit $((failures > 0))
' check_completion "$bash_completion" "$completion"
