# Sourced by the real-terminal tests: a private tmux server in a fresh work
# folder, removed on exit, with the failure counter and a poller.
#   tmux_session NAME   sets work, server and tm(); skips (77) without tmux
# After it: fail MESSAGE counts a failure; wait_until WHAT COMMAND... polls
# every 20 ms for up to 15 s (never a fixed sleep) and calls die when it
# times out. The helpers below work on the one session NAME; a test with
# several sessions defines its own.
tmux_session() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: skipped"
    exit 77
  fi
  export LANG=C.UTF-8
  unset LC_ALL LC_CTYPE TMUX
  work=$(mktemp -d)
  server="virn-$1-$$"
  session=$1
  printf 'set -g remain-on-exit on\nset -g default-terminal tmux-256color\nset -g status off\n' >"$work/tmux.conf"
  trap 'tm kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
  failures=0
}
tm() { tmux -u -L "$server" -f "$work/tmux.conf" "$@"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
wait_until() {
  local what=$1 i
  shift
  for ((i = 0; i < 750; i++)); do
    "$@" && return 0
    sleep 0.02
  done
  die "timed out waiting for $what"
}

# Ends the test, showing the screen.
die() {
  echo "FAIL: $*"
  echo "--- screen:"
  tm capture-pane -p -t "$session" 2>/dev/null
  exit 1
}
screen_has() { tm capture-pane -p -t "$session" | grep -qF -- "$1"; }
# Waits for a marker, then until three captures 50 ms apart are equal.
wait_stable() {
  local marker=$1 a b c i
  wait_until "'$marker'" screen_has "$marker"
  for ((i = 0; i < 300; i++)); do
    a=$(tm capture-pane -p -e -t "$session"); sleep 0.05
    b=$(tm capture-pane -p -e -t "$session"); sleep 0.05
    c=$(tm capture-pane -p -e -t "$session")
    [[ $a == "$b" && $b == "$c" ]] && return 0
  done
  die "the screen never settled"
}
row() { tm capture-pane -p -N -t "$session" | sed -n "$1p"; }
# Columns from..to (1-based) of a row as shown.
cols() { local r; r=$(row "$1"); printf '%s' "${r:$(($2 - 1)):$(($3 - $2 + 1))}"; }
expect_cols() {  # row from to text what
  local got
  got=$(cols "$1" "$2" "$3")
  [[ $got == "$4" ]] || fail "$5: row $1 columns $2-$3 are '$got', expected '$4'"
}
# The program's status, written by the session's shell into $work/status.
ended() { [[ -s "$work/status" ]]; }
term_flags() { tm display -p -t "$session" '#{alternate_on} #{keypad_flag} #{cursor_flag}'; }
