#!/usr/bin/env bash
# Real-terminal test of LOGMEND: the program runs inside a private tmux server
# at 80x25 on a fresh demo data folder. It shows the utility menu, turns to
# page 2 and back, opens "Check Records for Errors" with the aircraft window,
# leaves the window with F10 and the program with EXIT: no work list is left
# behind, the shared AIRCRAFT.RPT is not written, and the terminal is given
# back. Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
logmend=${1:?usage: logmend_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
demo_data=${2:?usage: logmend_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
tmux_session logmend

data="$work/data"
"$demo_data" "$data" >/dev/null 2>&1 || die "cannot make the demo data folder"
cp "$data/AIRCRAFT.DAT" "$work/AIRCRAFT.before"

tm new-session -d -s logmend -x 80 -y 25 \
  sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
  env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" \
  VIRN_DRIVE_C="$data" VIRN_LPT1="$work/lpt1.prn" VIRN_TODAY=2026-12-23 "$logmend" ||
  die "cannot start tmux"

# The menu, page 1.
wait_stable "Please Select Utility Option"
expect_cols 1 16 64 "VIRN Flight Log Recordkeeping Maintenance Utility" "the title"
expect_cols 7 26 53 "Please Select Utility Option" "the prompt"
screen_has "(4) Check Records for Errors" || fail "page 1 lists the structure check"
[[ $(term_flags) == "1 1 0" ]] || fail "terminal modes in the menu: '$(term_flags)'"

# Page 2 and back.
tm send-keys -t logmend F9
wait_stable "Charge All PAX to PAX Departments - Clear ACD Pointers"
screen_has "(5) UNUSED" || fail "page 2 lists the unused items"
tm send-keys -t logmend F9
wait_stable "(2) Rebuild Accumulations for 1 month"

# Check Records for Errors: the aircraft window over the demo's aircraft.
tm send-keys -t logmend F4
wait_stable "Press  F1 to Select All Aircraft in Window"
expect_cols 5 5 32 " Acft.    Description       " "the window's heading"
expect_cols 1 54 78 " VIRN FLIGHT LOG UTILITY " "the heading of the aircraft choice"
screen_has "N650BH" || fail "the first aircraft in the window"
screen_has "F1=All Aircraft  ENTER=Select Single A/C  F10=QUIT" || fail "the key line"
ls "$data"/LM*.RPT >/dev/null 2>&1 || fail "no work list of the run's own"

# F10: the menu again; EXIT ends the program.
tm send-keys -t logmend F10
wait_stable "Please Select Utility Option"
tm send-keys -t logmend F10
wait_until "logmend to end" ended
[[ $(cat "$work/status") == 0 ]] || fail "logmend ended with status $(cat "$work/status")"
cmp -s "$data/AIRCRAFT.DAT" "$work/AIRCRAFT.before" || fail "AIRCRAFT.DAT changed"
[[ -e "$data/AIRCRAFT.RPT" ]] && fail "the shared AIRCRAFT.RPT was written"
ls "$data"/LM*.RPT >/dev/null 2>&1 && fail "the work list was left behind"
[[ $(term_flags) == "0 0 1" ]] || fail "terminal after logmend: '$(term_flags)'"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "logmend terminal checks passed"
