#!/usr/bin/env bash
# Two MAKMOD stations on one aircraft-type table: station B in a real
# terminal (a private tmux server at 80x25) waits at a question or a form
# while station A, a second process without a terminal, changes the table;
# then B answers. B's delete takes the type B confirmed wherever it moved,
# B's revise of a type A revised meanwhile changes nothing and says so, and
# B's add of a code A stored meanwhile changes nothing and says so.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
makmod=${1:?usage: makmod_stations_tmux_test.sh PATH/TO/makmod}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
# shellcheck source=makmod_tmux_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/makmod_tmux_common.sh"
tmux_session stations

data="$work/data"
record() { printf '%-8s%-8s%-30s%-2s%-52s' "$@"; }
# The types, one line each: FAA type, code, description.
# (The NUL record a delete leaves at the end is no type.)
types() { tr -d '\0' <"$data/MAKMOD.DAT" | fold -w 100 | cut -c1-46 | sed 's/ *$//'; }

# A fresh table of three types, and station B started on it.
start_b() {
  rm -rf "$data" "$work/status"
  mkdir -p "$data"
  {
    record A940 ALD940 "ALDERMOOR 940" JT ""
    record C230 CAI230 "CAIRNFELL 230" JT ""
    record D100 DUN100 "DUNMORE 100" PP ""
  } >"$data/MAKMOD.DAT"
  tm kill-session -t stations >/dev/null 2>&1
  start_makmod
}

# Station A: MAKMOD without a terminal, its keys from a script.
station_a() {
  printf '%s\n' "$1" >"$work/keys-a.txt"
  env -i PATH="$PATH" HOME="$work" XDG_STATE_HOME="$work/state" VIRN_DISPLAY=headless \
    VIRN_KEYS="$work/keys-a.txt" VIRN_DRIVE_C="$data" VIRN_TODAY=2026-12-23 "$makmod" </dev/null
  local status=$?
  ((status == 0)) || fail "station A ended with status $status"
}

# B leaves with F10: status 0.
end_b() {
  tm send-keys -t stations F10
  wait_until "station B to end" ended
  [[ $(cat "$work/status") == 0 ]] || fail "station B ended with status $(cat "$work/status")"
}

expect_types() {
  local got
  got=$(types)
  [[ $got == "$1" ]] || fail "$2: the table holds
$got"
}

# The issue's sequence: B asks to delete CAIRNFELL 230; A adds a type that
# sorts first; B answers Y.
start_b
tm send-keys -t stations Down
wait_until "CAIRNFELL in the panel" screen_has "CAIRNFELL 230"
tm send-keys -t stations F4
wait_stable "Delete CAIRNFELL 230"
station_a 'F3 "AA1" ENTER "AAR1" ENTER "AARDVARK ONE" ENTER "JT" F1 F10'
tm send-keys -t stations y
wait_until "the list after the delete" screen_has "TABLE HELP:  F1/F10=END HELP"
wait_stable "AARDVARK ONE"
expect_types "AA1     AAR1    AARDVARK ONE
A940    ALD940  ALDERMOOR 940
D100    DUN100  DUNMORE 100" "B's delete"
screen_has "CAIRNFELL 230" && fail "the list still shows CAIRNFELL 230"
end_b

# B revises CAIRNFELL 230 while A revises it too: B's F1 changes nothing.
start_b
tm send-keys -t stations Down
wait_until "CAIRNFELL in the panel" screen_has "CAIRNFELL 230"
tm send-keys -t stations F5
wait_stable "F1=Done        F10=Cancel/Quit"
tm send-keys -t stations -l "C999"
wait_stable "C999"
station_a 'DOWN F5 "C231" F1 F10'
tm send-keys -t stations F1
wait_stable "RECORD CHANGED AT ANOTHER STATION - NOTHING CHANGED"
expect_types "A940    ALD940  ALDERMOOR 940
C231    CAI230  CAIRNFELL 230
D100    DUN100  DUNMORE 100" "B's revise"
expect_cols 3 32 49 "C231     CAI230   " "the list shown afresh"
end_b

# B adds code AAR1 while A stores AAR1 first: B's F1 changes nothing.
start_b
tm send-keys -t stations F3
wait_stable "F1=Done        F10=Cancel/Quit"
tm send-keys -t stations -l "AA2"
tm send-keys -t stations Enter
tm send-keys -t stations -l "AAR1"
tm send-keys -t stations Enter
tm send-keys -t stations -l "AARDVARK TWO"
wait_stable "AARDVARK TWO"
station_a 'F3 "AA1" ENTER "AAR1" ENTER "AARDVARK ONE" ENTER "JT" F1 F10'
tm send-keys -t stations F1
wait_stable "CODE AAR1 IS IN THE TABLE ALREADY - NOTHING CHANGED"
expect_types "AA1     AAR1    AARDVARK ONE
A940    ALD940  ALDERMOOR 940
C230    CAI230  CAIRNFELL 230
D100    DUN100  DUNMORE 100" "B's add"
end_b

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "two-station checks passed"
