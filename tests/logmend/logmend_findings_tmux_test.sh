#!/usr/bin/env bash
# Real-terminal test of LOGMEND's findings window: "Check Records for Errors"
# on the demo's N650BH over its last month corrects three faults; before the
# aircraft list comes back, a framed window holds every line the check
# printed, the last ones in view, and Home, PgDn, Up and End move through
# them; Esc goes on to the aircraft list. The lines are also in the run log.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
logmend=${1:?usage: logmend_findings_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
demo_data=${2:?usage: logmend_findings_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
tmux_session logmend
# shellcheck source=logmend_tmux_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/logmend_tmux_start.sh"

start_logmend "$logmend" "$demo_data"

wait_stable "Please Select Utility Option"
tm send-keys -t logmend F4
wait_stable "Press  F1 to Select All Aircraft in Window"
tm send-keys -t logmend Down Enter
wait_stable "Select the  period below:"
tm send-keys -t logmend "12/01/26" Enter "12/23/26" Enter

# The window: its count, the last lines in view.
wait_stable " FINDINGS: 8 LINES "
expect_cols 2 31 49 " FINDINGS: 8 LINES " "the window's title"
screen_has "LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!" || fail "the correction is told"
screen_has "AIRCRAFT N650BH  12/01/26 - 12/23/26" || fail "the aircraft and its period"
screen_has "ERROR DETECTED AT RECORD:" || fail "what the check removed"
screen_has "any other key: go on" || fail "the key line"
[[ $(row 3) == *"LOGSHEET CHECKING IN PROGRESS"* ]] || fail "the first line on row 3: '$(row 3)'"
# Eight lines fit: the keys move nothing past the ends and keep the window.
for key in Up PgDn Home End Down; do
  tm send-keys -t logmend "$key"
done
wait_stable " FINDINGS: 8 LINES "
[[ $(row 3) == *"LOGSHEET CHECKING IN PROGRESS"* ]] || fail "after the keys: '$(row 3)'"

# Esc: the aircraft choice again, the window gone.
tm send-keys -t logmend Escape
wait_stable "Press  F1 to Select All Aircraft in Window"
screen_has " FINDINGS: " && fail "the window stayed"
tm send-keys -t logmend F10
wait_stable "Please Select Utility Option"
tm send-keys -t logmend F10
wait_until "logmend to end" ended
[[ $(cat "$work/status") == 1 ]] || fail "logmend ended with status $(cat "$work/status"), expected 1 (corrected)"

log="$work/state/virn/logmend.log"
[[ -f $log ]] || fail "no run log at $log"
grep -q "^--- 2026-12-23 [0-9:]* $data: logmend (Check Records for Errors)$" "$log" || fail "the run's header: $(head -3 "$log")"
grep -qF "LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!" "$log" || fail "the lines in the log"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "logmend findings window checks passed"
