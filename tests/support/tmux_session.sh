# Sourced by the real-terminal tests: a private tmux server in a fresh work
# folder, removed on exit, with the failure counter and a poller.
#   tmux_session NAME   sets work, server and tm(); skips (77) without tmux
# After it: fail MESSAGE counts a failure; wait_until WHAT COMMAND... polls
# every 20 ms for up to 15 s (never a fixed sleep) and calls die (the
# script's own, which shows the screens) when it times out.
tmux_session() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: skipped"
    exit 77
  fi
  export LANG=C.UTF-8
  unset LC_ALL LC_CTYPE TMUX
  work=$(mktemp -d)
  server="virn-$1-$$"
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
