#!/usr/bin/env bash
# Real-terminal test of SAVEREST's restore: a two-diskette set of the shared
# data is made by a headless backup, then SAVEREST runs inside a private tmux
# server at 80x25 and restores it with F1, each diskette inserted with Alt-S
# and DISK A: in the DOS command window; the files equal their sources and the
# terminal is given back.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
# shellcheck source=saverest_tmux_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/saverest_tmux_common.sh"
saverest_session "$@"
printf '"B" ENTER "A"\nDISK A: NEXT ENTER\nDISK A: NEXT ENTER\nENTER\nENTER ESC ESC\n' >"$work/backup.keys"
(cd "$data" && env VIRN_DISPLAY=headless VIRN_KEYS="$work/backup.keys" XDG_STATE_HOME="$work/state" "${saverest_env[@]}" \
  VIRN_DRIVE_C="$data" VIRN_DISKETTES="$work/shelf" "$saverest" >"$work/backup.out" 2>&1) ||
  die "the headless backup failed: $(cat "$work/backup.out")"
[[ -d "$work/shelf/2/VVIRN" ]] || die "the backup did not take two diskettes"
rm "$data/PASSEN.DAT" "$data/CREW.DAT"

start_saverest

wait_stable "Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"
tm send-keys -t saverest r
wait_stable "Select Drive To Restore From (A,B,C,E,F,G,H) or Press ESC to ABORT"
tm send-keys -t saverest a
wait_stable "Place Disk in Drive A and Press Any Key to Continue or ESC to ABORT"
dos_command "disk a: 1"
wait_stable "Place Disk in Drive A"
tm send-keys -t saverest Enter
wait_stable "[F1]-Restore All"
screen_has "CREW.DAT" || fail "CREW.DAT is not listed"
tm send-keys -t saverest F1
wait_stable "All files of the set will be restored... Do you want to continue?"
tm send-keys -t saverest y
wait_stable "Insert Disk# 2 of Shared Data"
dos_command "disk a: 2"
wait_stable "Insert Disk# 2 of Shared Data"
tm send-keys -t saverest Enter
wait_stable "Files Have Been Restored"
[[ $(row 24) == "Files Have Been Restored"* ]] || fail "row 24: '$(row 24)'"
screen_has "Do you want to continue?" && fail "the question stayed on row 25: '$(row 25)'"
tm capture-pane -p -t saverest >"$work/restored.txt"
tm send-keys -t saverest Enter
wait_stable "Select Drive To Restore From"
tm send-keys -t saverest Escape
leave_saverest

cmp -s "$work/PASSEN.DAT" "$data/PASSEN.DAT" || fail "PASSEN.DAT differs from its source"
cmp -s "$work/CREW.DAT" "$data/CREW.DAT" || fail "CREW.DAT differs from its source"

report_failures "saverest restore terminal checks passed"
