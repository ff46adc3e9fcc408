#!/usr/bin/env bash
# Real-terminal test of "Calculate Passenger Charges" on a fresh demo data
# folder: item 1, all aircraft from the window, the demo's last two years as
# the period; the charge walk stores the charges the demo left out in every
# aircraft's companion file, and the program ends with status 0 and gives
# the terminal back. Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
logmend=${1:?usage: logmend_charges_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
demo_data=${2:?usage: logmend_charges_tmux_test.sh PATH/TO/logmend PATH/TO/virn-demo-data}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
tmux_session logmend
# shellcheck source=logmend_tmux_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/logmend_tmux_start.sh"

save_companions() { for r in N650BH N940BH N230BH N81BH; do cp "$data/${r}X.DAT" "$work/${r}X.before"; done; }
before_start=save_companions
start_logmend "$logmend" "$demo_data"

wait_stable "Please Select Utility Option"
screen_has "(1) Calculate Passenger Charges" || fail "page 1 lists the charges"
tm send-keys -t logmend F1
wait_stable "Press  F1 to Select All Aircraft in Window"
tm send-keys -t logmend F1
wait_stable "Select the  period below:"
tm send-keys -t logmend "01/01/25" Enter "12/31/26" Enter
# The run over every aircraft, what it found, then the aircraft choice again.
wait_until "the findings" eval 'screen_has " FINDINGS: " || screen_has "NO ERRORS FOUND"'
tm send-keys -t logmend Escape
wait_stable "Press  F1 to Select All Aircraft in Window"
tm send-keys -t logmend F10
wait_stable "Please Select Utility Option"
tm send-keys -t logmend F10
wait_until "logmend to end" ended
[[ $(cat "$work/status") == 0 ]] || fail "logmend ended with status $(cat "$work/status")"
for r in N650BH N940BH N230BH N81BH; do
  cmp -s "$data/${r}X.DAT" "$work/${r}X.before" && fail "no charge stored for $r"
  [[ $(stat -c %s "$data/${r}X.DAT") == $(stat -c %s "$work/${r}X.before") ]] || fail "${r}X.DAT changed its length"
done
[[ $(term_flags) == "0 0 1" ]] || fail "terminal after logmend: '$(term_flags)'"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "logmend charge checks passed"
