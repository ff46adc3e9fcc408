# Sourced by MAKMOD's real-terminal tests after tmux_session.sh: starts
# $makmod in the tmux session $session at 80x25 on the data folder $data
# (with the help library built beside the program, when there is one) and
# waits for the list. The status lands in $work/status (see ended).
start_makmod() {
  local help
  help=$(dirname "$makmod")/MAKMOD.HLP
  [[ -f $help ]] && cp "$help" "$data/MAKMOD.HLP"
  tm new-session -d -s "$session" -x 80 -y 25 \
    sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
    env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" \
    VIRN_DRIVE_C="$data" VIRN_LPT1="$work/lpt1.prn" VIRN_TODAY=2026-12-23 "$makmod" ||
    die "cannot start tmux"
  if [[ ! -f $data/MAKMOD.HLP ]]; then
    wait_stable "WARNING -- The Help file MAKMOD.HLP cannot be found!"
    tm send-keys -t "$session" Enter
  fi
  wait_stable "TABLE HELP:  F1/F10=END HELP"
}
