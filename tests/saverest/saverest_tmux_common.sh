# shellcheck shell=bash
# Sourced by SAVEREST's real-terminal tests: the private tmux session of
# tests/support/tmux_session.sh named "saverest", a fixture data folder of the
# shared data (the sources kept in $work, their copies in $data), the program
# started in the session at 80x25 on a private shelf, and the DOS command
# window served from the session.
#   saverest_session PATH/TO/saverest   sets saverest, work, data
#   start_saverest                      the program in the tmux session
#   dos_command TEXT                    Alt-S, TEXT, and the key after it
#   leave_saverest                      ESC at the main menu: status 0, the
#                                       terminal given back, "VIRN Backup Exit"
#                                       on its normal screen
#   report_failures PASS-MESSAGE        exit 1 on any failure, else 0
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"

saverest_session() {
  saverest=$(realpath "${1:?usage: $0 PATH/TO/saverest}")
  tmux_session saverest
  data="$work/data"
  mkdir -p "$data" "$work/state"
  echo "marker" >"$data/SAVEREST.EXE"
  head -c 2000 /dev/urandom >"$work/PASSEN.DAT"
  head -c 800000 /dev/urandom >"$work/CREW.DAT"
  cp "$work/PASSEN.DAT" "$work/CREW.DAT" "$data/"
}

# The environment of every run: a fixed clock, a 720K drive A: on the shelf.
saverest_env=(TZ=UTC VIRN_DRIVE_A_TYPE=720K VIRN_TODAY=2026-12-23)

start_saverest() {
  tm new-session -d -s saverest -x 80 -y 25 \
    sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
    env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" "${saverest_env[@]}" \
    VIRN_DRIVE_C="$data" VIRN_DISKETTES="$work/shelf" "$saverest" || die "cannot start tmux"
}

dos_command() {
  tm send-keys -t saverest M-s
  wait_stable "Enter DOS Command:"
  tm send-keys -t saverest -l "$1"
  tm send-keys -t saverest Enter
  wait_stable "Press any key to continue..."
  tm send-keys -t saverest Space
}

leave_saverest() {
  wait_stable "Press 'B' to Backup"
  tm send-keys -t saverest Escape
  wait_until "saverest to end" ended
  [[ $(cat "$work/status") == 0 ]] || fail "saverest ended with status $(cat "$work/status")"
  [[ $(term_flags) == "0 0 1" ]] || fail "terminal after saverest: '$(term_flags)'"
  # The closing line stays on the normal screen, right-aligned as it was.
  screen_has "$(printf '%64s' '')VIRN Backup Exit" || fail "no closing line on the normal screen"
}

report_failures() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1"
}
