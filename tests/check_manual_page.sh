#!/usr/bin/env bash
# check_manual_page.sh PAGE [PROGRAM]
# Renders the manual page PAGE as man does at 80 columns and fails on any warning.
# With PROGRAM, also checks that every option that "PROGRAM --help" lists is described
# in the page's OPTIONS section, and every tile form it lists, with its example name,
# in the page's DESCRIPTION.
set -euo pipefail
# Text goes to grep -q as a here-string, not through a pipe: grep -q leaves as soon as
# it finds a match, and with pipefail the writer's SIGPIPE would fail the check.
page=$1
program=${2:-}
export LC_ALL=C.UTF-8 MANWIDTH=80

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
rendered=$(man --warnings -l "$page" 2>"$warnings")
if [ -s "$warnings" ]; then
  echo "man reports warnings for $page:"
  cat "$warnings"
  exit 1
fi
[ -n "$rendered" ] || { echo "man rendered nothing for $page"; exit 1; }
[ -n "$program" ] || exit 0

# The option column of --help: lines that start with blanks and a dash, up to the first
# run of two blanks; "-n, --dry-run" gives -n and --dry-run, "--to=FORM" gives --to.
options=$("$program" --help | sed -n 's/^ \{1,\}\(-[^ ]*\( [^ ][^ ]*\)*\).*/\1/p' |
          grep -oE '(^|[ ,])--?[[:alnum:]][[:alnum:]-]*' | tr -d ' ,')
[ -n "$options" ] || { echo "\"$program --help\" lists no options"; exit 1; }

# The rendered OPTIONS section, up to the next heading.
section=$(printf '%s\n' "$rendered" | sed -n '/^OPTIONS$/,/^[A-Z][A-Z ]*$/p' | sed '1d;$d')
[ -n "$section" ] || { echo "$page has no OPTIONS section"; exit 1; }

missing=0
for option in $options; do
  if ! grep -qE -- "(^|[ ,])$option([ ,=[]|\$)" <<<"$section"; then
    echo "$page: OPTIONS does not describe $option, which \"${program##*/} --help\" lists"
    missing=1
  fi
done

# The tile forms of --help: "  uv    u/v counted from 1, ...: wood_u1_v2.tif" under
# "Tile forms", each as a tag of its own in DESCRIPTION with its example in the text.
forms=$("$program" --help | sed -n '/^Tile forms/,/^$/s/^  \([a-z0-9]\{1,\}\)  .* \([^ ]\{1,\}\)$/\1:\2/p')
[ -n "$forms" ] || { echo "\"$program --help\" lists no tile forms"; exit 1; }
description=$(printf '%s\n' "$rendered" | sed -n '/^DESCRIPTION$/,/^OPTIONS$/p')
for entry in $forms; do
  form=${entry%%:*} example=${entry#*:}
  if ! grep -qE -- "^ +$form +[^ ]" <<<"$description"; then
    echo "$page: DESCRIPTION does not describe the form $form, which \"${program##*/} --help\" lists"
    missing=1
  elif ! grep -qF -- "$example" <<<"$description"; then
    echo "$page: DESCRIPTION does not give $example, the example of the form $form"
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "$page describes every option of \"${program##*/} --help\": $(printf '%s ' $options)"
echo "$page describes every tile form of \"${program##*/} --help\": $(printf '%s ' $forms)"
