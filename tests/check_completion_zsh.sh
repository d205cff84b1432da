#!/usr/bin/env bash
# check_completion_zsh.sh COMPLETION PROGRAM
# Loads the zsh completion COMPLETION that tile2udim-rename (PROGRAM) printed of itself
# into an interactive zsh on a pseudo-terminal, presses Tab at the end of each command
# line below, in a folder with a few files, and compares what zsh offers. Skipped (77)
# where zsh is not installed.
set -euo pipefail
if ! command -v zsh >/dev/null; then
  echo "zsh is not installed: the zsh completion is not tested"
  exit 77
fi
completion=$(realpath "$1")
program=$(realpath "$2")
folder=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$folder" "$work"' EXIT
mkdir "$folder/textures" "$work/functions"
touch "$folder/wood_u1_v1.tif" "$folder/notes.txt" "$folder/textures/wood_u2_v1.tif" "$folder/--odd_u1_v1.tif"
cp "$completion" "$work/functions/_tile2udim-rename"
mkdir -p "$work/.state/tile2udim"
touch "$work/.state/tile2udim/01798000000000000001.journal" "$work/.state/tile2udim/01798000000000000002.journal"
export XDG_STATE_HOME=$work/.state
ln -s "$program" "$work/tile2udim-rename"

# The shell that types: for each line it starts a zsh on a pseudo-terminal, whose
# compadd writes every word it is given that matches (the candidates) to a file, and
# whose completion, once done, leaves a mark.
cat >"$work/driver.zsh" <<'EOF'
zmodload zsh/zpty
# offered LINE: the candidates of Tab at the end of LINE, sorted, one a line.
offered() {
  local out=$WORK/offered done=$WORK/done
  rm -f $out $done
  : >$out
  zpty z zsh -f -i
  zpty -w z "PS1='' PROMPT_EOL_MARK=''; cd ${(q)FOLDER}; path=(${(q)WORK} \$path)"
  zpty -w z "fpath=(${(q)WORK}/functions \$fpath); autoload -Uz compinit; compinit -u -D"
  zpty -w z "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no; LISTMAX=100000"
  zpty -w z "compadd() { if [[ \${@[1,(i)--]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi; local -a hits; builtin compadd -O hits \"\$@\"; (( \$#hits )) && print -rl -- \$hits >>${(q)out}; builtin compadd \"\$@\"; }"
  zpty -w z "mark() { print done >${(q)done} }; comppostfuncs=(mark)"
  zpty -w -n z "$1"$'\t'
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -e $done ]] && break
    sleep 0.05
  done
  zpty -d z
  [[ -e $done ]] || { print -r -- "TIMEOUT"; return; }
  sort -u $out | sed '/^$/d'
}
EOF

failures=0
# check LINE HOW CANDIDATE...: Tab at the end of LINE offers exactly (or at least, for
# HOW = includes; or none of, for HOW = excludes) the CANDIDATEs.
check() {
  local line=$1 how=$2
  shift 2
  local expected offered ok=yes
  expected=$(printf "%s\n" "$@" | sed '/^$/d' | sort -u)
  offered=$(WORK=$work FOLDER=$folder zsh -f -c 'source "$WORK/driver.zsh"; offered "$1"' zsh "$line")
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
# Every option, no word of the help's prose, and (as zsh offers operands beside options)
# the file whose name starts with "--".
check "tile2udim-rename --"             exactly "${options[@]}" --odd_u1_v1.tif
check "tile2udim-rename --js"           exactly --json
check "tile2udim-rename --rec"          exactly --recursive
check "tile2udim-rename --comp"         exactly
check "tile2udim-rename --from "        exactly uv uv0 udim uv-any
check "tile2udim-rename --to=ud"        exactly udim
check "tile2udim-rename -f "            exactly uv uv0 udim uv-any
check "tile2udim-rename --udim-separator " exactly . _
check "tile2udim-rename --undo "        includes 01798000000000000001 01798000000000000002
check "tile2udim-rename --undo "        excludes notes.txt
check "tile2udim-rename wo"             exactly wood_u1_v1.tif
check "tile2udim-rename textures/"      exactly wood_u2_v1.tif
check "tile2udim-rename --files0-from " includes notes.txt textures wood_u1_v1.tif
# After "--" only files and folders, also those that look like options.
check "tile2udim-rename -- "            includes notes.txt textures wood_u1_v1.tif
check "tile2udim-rename -- "            excludes "${options[@]}"
check "tile2udim-rename -- --"          exactly --odd_u1_v1.tif
check "tile2udim-rename -n -- --"       exactly --odd_u1_v1.tif
check "tile2udim-rename --help "        excludes notes.txt textures wood_u1_v1.tif "${options[@]}"
exit $((failures > 0))
