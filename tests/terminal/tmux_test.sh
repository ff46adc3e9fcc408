#!/usr/bin/env bash
# Real-terminal test: term_probe runs inside a private tmux server at 80x25.
#   1. paint: glyphs, frame, colours, blink and cursor as a user sees them;
#      a terminal made too small shows the notice, made large again the screen.
#   2. keys: the key words of F1-F10, Alt-F1, Ctrl-Home, Shift-Tab, Alt-S, a
#      bare Esc and more, under tmux-256color (keys the terminal description
#      names) and screen-256color (raw escape sequences).
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
probe=${1:?usage: tmux_test.sh PATH/TO/term_probe}
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE TMUX

work=$(mktemp -d)
server="virn-term-$$"
printf 'set -g remain-on-exit on\nset -g default-terminal tmux-256color\nset -g status off\n' >"$work/tmux.conf"
tm() { tmux -u -L "$server" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $*"
  for s in $(tm list-sessions -F '#{session_name}' 2>/dev/null); do
    echo "--- screen of $s:"
    tm capture-pane -p -t "$s" 2>/dev/null
  done
  exit 1
}

# Polls a condition every 20 ms for up to 15 s: never a fixed sleep.
wait_until() {
  local what=$1
  shift
  local i
  for ((i = 0; i < 750; i++)); do
    "$@" && return 0
    sleep 0.02
  done
  die "timed out waiting for $what"
}

screen_has() { tm capture-pane -p -t "$1" | grep -qF -- "$2"; }
pane_dead() { [[ $(tm display -p -t "$1" '#{pane_dead}') == 1 && -n $(tm display -p -t "$1" '#{pane_dead_status}') ]]; }
lines_in() { [[ -f $1 && $(wc -l <"$1") -ge $2 ]]; }

# Waits for a marker, then until three captures 50 ms apart are equal.
wait_stable() {
  local s=$1 marker=$2 a b c
  wait_until "'$marker' on $s" screen_has "$s" "$marker"
  for ((i = 0; i < 300; i++)); do
    a=$(tm capture-pane -p -e -t "$s"); sleep 0.05
    b=$(tm capture-pane -p -e -t "$s"); sleep 0.05
    c=$(tm capture-pane -p -e -t "$s")
    [[ $a == "$b" && $b == "$c" ]] && return 0
  done
  die "screen of $s never settled"
}

start() {  # session TERM args...
  local s=$1 term=$2
  shift 2
  tm new-session -d -s "$s" -x 80 -y 25 env -u LC_ALL -u LC_CTYPE TERM="$term" LANG=C.UTF-8 \
    "$probe" "$@" || die "cannot start tmux"
}

# Attributes of every cell from capture-pane -e, into CELL[row,col] = "fg bg blink".
# tmux carries colours over from line to line, so the capture is read in order.
declare -A CELL
read_cells() {
  CELL=()
  local fg=39 bg=49 blink=0 row=0 col line rest text i p
  local -a ps
  while IFS= read -r line; do
    row=$((row + 1))
    col=0
    rest=$line
    while [[ -n $rest ]]; do
      if [[ $rest =~ ^$'\e'\[([0-9\;]*)m(.*)$ ]]; then
        rest=${BASH_REMATCH[2]}
        IFS=';' read -ra ps <<<"${BASH_REMATCH[1]:-0}"
        for ((i = 0; i < ${#ps[@]}; i++)); do
          p=${ps[i]}
          case $p in
            0) fg=39 bg=49 blink=0 ;;
            5) blink=1 ;;
            25) blink=0 ;;
            3[0-7] | 9[0-7] | 39) fg=$p ;;
            4[0-7] | 10[0-7] | 49) bg=$p ;;
            38 | 48)  # 38;5;n: an indexed colour
              [[ $p == 38 ]] && fg="38;5;${ps[i + 2]}" || bg="48;5;${ps[i + 2]}"
              i=$((i + 2)) ;;
          esac
        done
      else
        text=${rest%%$'\e'*}
        rest=${rest:${#text}}
        for ((i = 0; i < ${#text}; i++)); do
          col=$((col + 1))
          CELL[$row,$col]="$fg $bg $blink"
        done
      fi
    done
  done < <(tm capture-pane -p -e -t "$1")
}

expect_cell() {  # row col "fg bg blink" what
  [[ ${CELL[$1,$2]-none} == "$3" ]] || fail "cell ($1,$2) $4: attributes '${CELL[$1,$2]-none}', expected '$3'"
}

expect_row() {  # session row text
  local got
  got=$(tm capture-pane -p -t "$1" | sed -n "$2p")
  [[ $got == "$3" ]] || fail "row $2 of $1:"$'\n'"  got      '$got'"$'\n'"  expected '$3'"
}

repeat() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# ------------------------------------------------------------------ 1. paint
start paint tmux-256color paint
wait_stable paint "TERMINAL PROBE"

top="         ╔$(repeat ═ 19)╡ TERMINAL PROBE ╞$(repeat ═ 22)╗"
bottom="         ╚$(repeat ═ 59)╝"
expect_row paint 5 "$top"
expect_row paint 7 "         ║ Arrows: ↑↓→←$(repeat ' ' 46)║"
expect_row paint 13 "         ║ ☺ ⌂ │─█$(repeat ' ' 51)║"
expect_row paint 15 "$bottom"
expect_row paint 25 " Press any key"

read_cells paint
expect_cell 5 10 "97 44 0" "frame, bright white on blue"
expect_cell 5 32 "93 44 0" "title, yellow on blue"
expect_cell 9 13 "97 41 0" "bright white on red"
expect_cell 10 13 "32 40 0" "green on black"
expect_cell 11 13 "31 40 1" "blinking red"
expect_cell 12 13 "30 47 0" "black on white"
expect_cell 25 2 "30 47 0" "reverse message line"

cursor=$(tm display -p -t paint '#{cursor_x},#{cursor_y} #{cursor_flag}')
[[ $cursor == "39,13 1" ]] || fail "cursor '$cursor', expected column 40 row 14, visible"

# Too small: the notice instead of a garbled screen; large again: the screen.
tm resize-window -t paint -x 60 -y 20
wait_stable paint "VIRN needs a terminal of at least 80 columns by 25 rows"
screen_has paint "TERMINAL PROBE" && fail "the screen is still drawn in a terminal too small"
tm resize-window -t paint -x 80 -y 25
wait_stable paint "TERMINAL PROBE"
expect_row paint 5 "$top"
expect_row paint 15 "$bottom"
screen_has paint "VIRN needs" && fail "the notice stayed after the terminal grew"

tm send-keys -t paint Enter
wait_until "paint to end" pane_dead paint
status=$(tm display -p -t paint '#{pane_dead_status}')
[[ $status == 0 ]] || fail "paint ended with status $status"

# ------------------------------------------------------------------ 2. keys
# Each entry: the send-keys arguments (one call) and the key word expected.
keys=(
  "M-F1|6800" "C-Home|7700" "BTab|0F00" "Escape s|1F00" "Escape|011B"
  "Enter|1C0D" "BSpace|0E08" "Tab|0F09" "Up|4800" "Down|5000" "Left|4B00" "Right|4D00"
  "IC|5200" "DC|5300" "Home|4700" "End|4F00" "PPage|4900" "NPage|5100"
  "M-F10|7100" "M-b|3000" "a|1E61" "Z|2C5A" "-l é|0082"
  "F1|3B00" "F2|3C00" "F3|3D00" "F4|3E00" "F5|3F00" "F6|4000" "F7|4100" "F8|4200" "F9|4300"
  "F10|4400"
)
for term in tmux-256color screen-256color; do
  s="keys-${term%%-*}"
  out="$work/$s.txt"
  start "$s" "$term" keys "$out"
  wait_stable "$s" "READY for keys"
  expected=""
  n=0
  for entry in "${keys[@]}"; do
    send=${entry%|*}
    word=${entry#*|}
    n=$((n + 1))
    # shellcheck disable=SC2086  # the entry holds the separate send-keys words
    tm send-keys -t "$s" $send
    # The next key goes only once this one has arrived: so a bare Esc stands alone.
    wait_until "key $n ($send) under $term" lines_in "$out" "$n"
    expected+="$word"$'\n'
  done
  wait_until "keys to end under $term" pane_dead "$s"
  status=$(tm display -p -t "$s" '#{pane_dead_status}')
  [[ $status == 0 ]] || fail "keys under $term ended with status $status"
  got=$(cat "$out")$'\n'
  if [[ $got != "$expected" ]]; then
    fail "key words under $term:"
    diff <(printf '%s' "$expected") <(printf '%s' "$got") | sed 's/^/    /'
  fi
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "terminal checks passed"
