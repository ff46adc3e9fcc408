# Sourced by LOGMEND's real-terminal tests after tmux_session.sh:
#   start_logmend LOGMEND DEMO_DATA   a fresh demo data folder in $work/data
#                                     (up to 12/23/2026), then LOGMEND on it in
#                                     the session at 80x25 with that date; the
#                                     run log goes to $work/state
start_logmend() {
  local logmend=$1 demo_data=$2
  data="$work/data"
  VIRN_TODAY=2026-12-23 "$demo_data" "$data" >/dev/null 2>&1 || die "cannot make the demo data folder"
  [[ -n ${before_start:-} ]] && "$before_start"
  tm new-session -d -s logmend -x 80 -y 25 \
    sh -c '"$@"; echo $? >"$0/status"; read -r _' "$work" \
    env -u LC_ALL -u LC_CTYPE TERM=tmux-256color LANG=C.UTF-8 XDG_STATE_HOME="$work/state" \
    VIRN_DRIVE_C="$data" VIRN_LPT1="$work/lpt1.prn" VIRN_TODAY=2026-12-23 "$logmend" ||
    die "cannot start tmux"
}
