#!/usr/bin/env bash
# Real-terminal test of SAVEREST: the program runs inside a private tmux
# server at 80x25 on a fixture data folder with a 720K drive A: on a private
# shelf. It backs up the shared data over two diskettes, each inserted with
# Alt-S and DISK A: NEXT in the DOS command window; the split file joins back
# to its source, the final screens are captured and the terminal is given back.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
# shellcheck source=saverest_tmux_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/saverest_tmux_common.sh"
saverest_session "$@"
start_saverest

wait_stable "Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"
[[ $(row 2) == *"VIRN Backup/Restore Utility"* ]] || fail "banner: '$(row 2)'"
tm send-keys -t saverest b
wait_stable "SELECT DATABASE TO Backup"
tm send-keys -t saverest Enter
wait_stable "Select Drive A,B,C,D,E,F,G,H or Press Enter to continue, or ESC to ABORT"
tm send-keys -t saverest a
wait_stable "INSERT A DISK IN DRIVE A"

# The first diskette from the DOS command window, then on.
dos_command "disk a: next"
wait_stable "INSERT A DISK IN DRIVE A"
tm send-keys -t saverest Enter
wait_stable "DISK FULL!"
[[ $(row 12) == *"REMOVE DISK AND LABEL as # 1 OF Shared Data"* ]] || fail "label line: '$(row 12)'"
dos_command "disk a: next"
wait_stable "DISK FULL!"
tm send-keys -t saverest Enter
wait_stable "....Backup COMPLETE...."
tm capture-pane -p -t saverest >"$work/complete.txt"
tm send-keys -t saverest Enter
wait_stable "Backup Complete"
[[ $(row 24) == *"Backup Complete" ]] || fail "row 24: '$(row 24)'"
tm send-keys -t saverest Enter
wait_stable "SELECT DATABASE TO Backup"
tm send-keys -t saverest Escape
leave_saverest

one="$work/shelf/1/VVIRN" two="$work/shelf/2/VVIRN"
[[ -d $one && -d $two ]] || die "the two diskettes are not on the shelf"
cmp -s "$data/PASSEN.DAT" "$one/PASSEN.DAT" || fail "PASSEN.DAT differs on diskette 1"
cat "$one/CREW.DAT" "$two/CREW.DAT" | cmp -s - "$data/CREW.DAT" || fail "the portions of CREW.DAT do not join"

report_failures "saverest terminal checks passed"
