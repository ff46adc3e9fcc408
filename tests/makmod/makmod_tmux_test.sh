#!/usr/bin/env bash
# Real-terminal test of MAKMOD: the program runs inside a private tmux server
# at 80x25 on a fixture data folder. It shows the list of types and the
# details of the highlighted one, moves down the list, opens the type form and
# cancels it, prints the codes list to a printer file, and leaves with F10:
# the data file is unchanged and the terminal is given back.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
makmod=${1:?usage: makmod_tmux_test.sh PATH/TO/makmod}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
# shellcheck source=makmod_tmux_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/makmod_tmux_common.sh"
tmux_session makmod

# The data folder: three aircraft types in description order.
data="$work/data"
mkdir -p "$data"
record() { printf '%-8s%-8s%-30s%-2s%-52s' "$@"; }
{
  record B350 BE35 "BEECH KING AIR 350" PT ""
  record C560 CE56 "CESSNA CITATION V" JT "2     16300     10000      3800 12"
  record PA31 PA31 "PIPER NAVAJO" PP ""
} >"$data/MAKMOD.DAT"
cp "$data/MAKMOD.DAT" "$work/MAKMOD.before"
start_makmod

# The list and the detail panel of the first type.
expect_cols 2 32 79 "B350     BE35     BEECH KING AIR 350            " "first list line"
expect_cols 3 32 79 "C560     CE56     CESSNA CITATION V             " "second list line"
expect_cols 16 49 66 "BEECH KING AIR 350" "description in the panel"
[[ $(term_flags) == "1 1 0" ]] || fail "terminal modes in the list: '$(term_flags)'"

# Down: the panel follows the highlight.
tm send-keys -t makmod Down
panel_shows() { [[ $(cols 16 49 78) == "$1" ]]; }
wait_until "the Citation in the panel" panel_shows "CESSNA CITATION V             "
wait_stable "CESSNA CITATION V"
expect_cols 14 49 52 "C560" "FAA type in the panel"
expect_cols 19 49 58 "     16300" "field 6 in the panel"

# The type form for an add: its key help, typing, and F10 to cancel.
tm send-keys -t makmod F3
wait_stable "F1=Done        F10=Cancel/Quit"
tm send-keys -t makmod -l "ABC"
wait_until "the typed text" screen_has "ABC"
wait_stable "ABC"
expect_cols 14 49 56 "ABC     " "the form's first field"
tm send-keys -t makmod F10
wait_stable "TABLE HELP:  F1/F10=END HELP"
expect_cols 14 49 52 "C560" "the panel after the form"

# The codes list to the printer file.
tm send-keys -t makmod F6
wait_until "the codes list" test -s "$work/lpt1.prn"
wait_stable "TABLE HELP:  F1/F10=END HELP"
grep -qF "VIRN AIRCRAFT CODES" "$work/lpt1.prn" || fail "no list heading in the printer file"
[[ $(tail -c 1 "$work/lpt1.prn" | od -An -tx1 | tr -d ' ') == 0c ]] || fail "the list does not end with a form feed"

# F10 leaves: status 0, the data file as it was, the terminal given back.
tm send-keys -t makmod F10
wait_until "makmod to end" ended
[[ $(cat "$work/status") == 0 ]] || fail "makmod ended with status $(cat "$work/status")"
cmp -s "$data/MAKMOD.DAT" "$work/MAKMOD.before" || fail "MAKMOD.DAT changed"
[[ $(term_flags) == "0 0 1" ]] || fail "terminal after makmod: '$(term_flags)'"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "makmod terminal checks passed"
