#!/usr/bin/env bash
# Real-terminal test of SAVEREST: the program runs inside a private tmux
# server at 80x25 on a fixture data folder with a 720K drive A: on a private
# shelf. It backs up the shared data over two diskettes, each inserted with
# Alt-S and DISK A: NEXT in the DOS command window; the split file joins back
# to its source, the final screens are captured and the terminal is given back.
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
saverest=${1:?usage: saverest_tmux_test.sh PATH/TO/saverest}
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
mkdir -p "$data"
echo "marker" >"$data/SAVEREST.EXE"
head -c 2000 /dev/urandom >"$data/PASSEN.DAT"
head -c 800000 /dev/urandom >"$data/CREW.DAT"

tm new-session -d -s saverest -x 80 -y 25 \
  sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
  env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" TZ=UTC \
  VIRN_DRIVE_C="$data" VIRN_DISKETTES="$work/shelf" VIRN_DRIVE_A_TYPE=720K VIRN_TODAY=2026-12-23 \
  "$saverest" || die "cannot start tmux"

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
wait_stable "Press 'B' to Backup"
tm send-keys -t saverest Escape
wait_until "saverest to end" ended
[[ $(cat "$work/status") == 0 ]] || fail "saverest ended with status $(cat "$work/status")"
[[ $(term_flags) == "0 0 1" ]] || fail "terminal after saverest: '$(term_flags)'"

one="$work/shelf/1/VVIRN" two="$work/shelf/2/VVIRN"
[[ -d $one && -d $two ]] || die "the two diskettes are not on the shelf"
cmp -s "$data/PASSEN.DAT" "$one/PASSEN.DAT" || fail "PASSEN.DAT differs on diskette 1"
cat "$one/CREW.DAT" "$two/CREW.DAT" | cmp -s - "$data/CREW.DAT" || fail "the portions of CREW.DAT do not join"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "saverest terminal checks passed"
