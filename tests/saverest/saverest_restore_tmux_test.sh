#!/usr/bin/env bash
# Real-terminal test of SAVEREST's restore: a two-diskette set of the shared
# data is made by a headless backup, then SAVEREST runs inside a private tmux
# server at 80x25 and restores it with F1, each diskette inserted with Alt-S
# and DISK A: in the DOS command window; the files equal their sources and the
# terminal is given back.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
saverest=$(realpath "${1:?usage: saverest_restore_tmux_test.sh PATH/TO/saverest}")
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
tmux_session saverest

die() {
  echo "FAIL: $*"
  echo "--- screen:"
  tm capture-pane -p -t saverest 2>/dev/null
  exit 1
}

screen_has() { tm capture-pane -p -t saverest | grep -qF -- "$1"; }
# Waits for a marker, then until three captures 50 ms apart are equal.
wait_stable() {
  local marker=$1 a b c i
  wait_until "'$marker'" screen_has "$marker"
  for ((i = 0; i < 300; i++)); do
    a=$(tm capture-pane -p -e -t saverest); sleep 0.05
    b=$(tm capture-pane -p -e -t saverest); sleep 0.05
    c=$(tm capture-pane -p -e -t saverest)
    [[ $a == "$b" && $b == "$c" ]] && return 0
  done
  die "the screen never settled"
}
row() { tm capture-pane -p -t saverest | sed -n "$1p"; }
ended() { [[ -s "$work/status" ]]; }
term_flags() { tm display -p -t saverest '#{alternate_on} #{keypad_flag} #{cursor_flag}'; }
# Alt-S, a DOS command, and the key after its output.
dos_command() {
  tm send-keys -t saverest M-s
  wait_stable "Enter DOS Command:"
  tm send-keys -t saverest -l "$1"
  tm send-keys -t saverest Enter
  wait_stable "Press any key to continue..."
  tm send-keys -t saverest Space
}

data="$work/data"
mkdir -p "$data" "$work/state"
echo "marker" >"$data/SAVEREST.EXE"
head -c 2000 /dev/urandom >"$work/PASSEN.DAT"
head -c 800000 /dev/urandom >"$work/CREW.DAT"
cp "$work/PASSEN.DAT" "$work/CREW.DAT" "$data/"
printf '"B" ENTER "A"\nDISK A: NEXT ENTER\nDISK A: NEXT ENTER\nENTER\nENTER ESC ESC\n' >"$work/backup.keys"
(cd "$data" && env VIRN_DISPLAY=headless VIRN_KEYS="$work/backup.keys" XDG_STATE_HOME="$work/state" TZ=UTC \
  VIRN_DRIVE_C="$data" VIRN_DISKETTES="$work/shelf" VIRN_DRIVE_A_TYPE=720K VIRN_TODAY=2026-12-23 \
  "$saverest" >"$work/backup.out" 2>&1) || die "the headless backup failed: $(cat "$work/backup.out")"
[[ -d "$work/shelf/2/VVIRN" ]] || die "the backup did not take two diskettes"
rm "$data/PASSEN.DAT" "$data/CREW.DAT"

tm new-session -d -s saverest -x 80 -y 25 \
  sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
  env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" TZ=UTC \
  VIRN_DRIVE_C="$data" VIRN_DISKETTES="$work/shelf" VIRN_DRIVE_A_TYPE=720K VIRN_TODAY=2026-12-23 \
  "$saverest" || die "cannot start tmux"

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
wait_stable "Files will be restored... Do you want to continue?"
tm send-keys -t saverest y
wait_stable "Insert Disk# 2 of Shared Data"
dos_command "disk a: 2"
wait_stable "Insert Disk# 2 of Shared Data"
tm send-keys -t saverest Enter
wait_stable "Files Have Been Restored"
[[ $(row 24) == "Files Have Been Restored"* ]] || fail "row 24: '$(row 24)'"
tm capture-pane -p -t saverest >"$work/restored.txt"
tm send-keys -t saverest Enter
wait_stable "Select Drive To Restore From"
tm send-keys -t saverest Escape
wait_stable "Press 'B' to Backup"
tm send-keys -t saverest Escape
wait_until "saverest to end" ended
[[ $(cat "$work/status") == 0 ]] || fail "saverest ended with status $(cat "$work/status")"
[[ $(term_flags) == "0 0 1" ]] || fail "terminal after saverest: '$(term_flags)'"

cmp -s "$work/PASSEN.DAT" "$data/PASSEN.DAT" || fail "PASSEN.DAT differs from its source"
cmp -s "$work/CREW.DAT" "$data/CREW.DAT" || fail "CREW.DAT differs from its source"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "saverest restore terminal checks passed"
