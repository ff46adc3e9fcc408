#!/usr/bin/env bash
# Every program's --help against the README: the help begins with what the
# program itself does and takes (before its settings), names every word the
# README's table of the programs' words gives it, and lists only settings of
# the README's settings table. ./virn accepts every program word as a first
# word.
# Usage: help_texts_test.sh REPOSITORY BIN_DIR
set -uo pipefail
repo=$1
bin=$2
readme="$repo/README.md"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The table rows: | `program` | `WORD` `WORD` ... |
rows=$(sed -n '/^## The programs. words/,/^## /p' "$readme" | grep -E '^\| `[a-z-]+` \|')
[[ $(wc -l <<<"$rows") -ge 5 ]] || { echo "FAIL: the README's table of words is missing" >&2; exit 1; }
settings=$(sed -n '/^## Settings/,/^## /p' "$readme" | grep -E '^\| `VIRN_')
virn_words=$(sed -n '/^tail_words=(/,/)/p' "$repo/virn")

while IFS= read -r row; do
  program=$(sed -E 's/^\| `([a-z-]+)`.*/\1/' <<<"$row")
  words=$(cut -d'|' -f3 <<<"$row" | tr -d '`')
  help=$("$bin/$program" --help 2>&1) || fail "$program --help: status $?"
  own=$(sed '/^Settings (environment variables):/,$d' <<<"$help")
  [[ $(head -1 <<<"$own") == "$program:"* ]] || fail "$program --help does not begin with the program: $(head -1 <<<"$own")"
  [[ $(wc -l <<<"$own") -ge 4 ]] || fail "$program --help says next to nothing of its own"
  for word in $words; do
    grep -qiF -- "$word" <<<"$own" || fail "$program --help does not name $word"
    if [[ $program == makmod || $program == logmend || $program == saverest ]]; then
      grep -qwF -- "${word^^}" <<<"$virn_words" || fail "./virn does not take $word as a first word"
    fi
  done
  # Each setting the help lists is a row of the README's table.
  while IFS= read -r name; do
    [[ -z $name ]] && continue
    grep -qF -- "| \`$name\` |" <<<"$settings" || fail "$program --help lists $name, which the README's table lacks"
  done < <(sed -n '/^Settings (environment variables):/,$p' <<<"$help" | grep -oE '^  VIRN_[A-Z0-9_.]+(, VIRN_[A-Z0-9_]+)?' | sed 's/^  //')
done <<<"$rows"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "help texts match the README"
