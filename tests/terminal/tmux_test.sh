#!/usr/bin/env bash
# Real-terminal test: term_probe runs inside a private tmux server at 80x25.
#   1. paint: glyphs, frame, colours, blink and cursor as a user sees them,
#      with 256, 8 and monochrome colours; a terminal made too small shows the
#      notice, made large again the screen; the terminal is given back at the
#      end and when the program is killed by a signal.
#   2. keys: the key words of F1-F10, Alt-F1, Ctrl-Home, Shift-Tab, Alt-S, a
#      bare Esc and more, under tmux-256color (keys the terminal description
#      names) and screen-256color (raw escape sequences).
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
probe=${1:?usage: tmux_test.sh PATH/TO/term_probe}
# shellcheck source=../support/tmux_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_session.sh"
tmux_session term

die() {
  echo "FAIL: $*"
  for s in $(tm list-sessions -F '#{session_name}' 2>/dev/null); do
    echo "--- screen of $s:"
    tm capture-pane -p -t "$s" 2>/dev/null
  done
  exit 1
}


screen_has() { tm capture-pane -p -t "$1" | grep -qF -- "$2"; }
# The probe's exit status, written by the wrapper shell of its pane. (tmux
# itself may never learn it: its pty clean-up can swallow the SIGCHLD.)
ended() { [[ -s "$work/$1.status" ]]; }
exit_status() { cat "$work/$1.status"; }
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

# The pane runs a shell that runs the probe, writes its exit status and then
# keeps the pane open, so the terminal as the probe left it can be examined.
start() {  # session TERM args...
  local s=$1 term=$2
  shift 2
  tm new-session -d -s "$s" -x 80 -y 25 \
    sh -c '"$@"; echo $? >"$0.status"; read -r _' "$work/$s" \
    env -u LC_ALL -u LC_CTYPE TERM="$term" LANG=C.UTF-8 "$probe" "$@" || die "cannot start tmux"
}
probe_pid() { cat "/proc/$(tm display -p -t "$1" '#{pane_pid}')/task/$(tm display -p -t "$1" '#{pane_pid}')/children"; }

# Attributes of every cell from capture-pane -e, into CELL[row,col] = "fg bg
# flags", flags "-" or a "+"-joined list of bold, under, blink.
# tmux carries colours over from line to line, so the capture is read in order.
declare -A CELL
read_cells() {
  CELL=()
  local fg=39 bg=49 bold=0 under=0 blink=0 row=0 col line rest text i p flags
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
            0) fg=39 bg=49 bold=0 under=0 blink=0 ;;
            1) bold=1 ;;
            22) bold=0 ;;
            4) under=1 ;;
            24) under=0 ;;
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
        flags=""
        ((bold)) && flags+="+bold"
        ((under)) && flags+="+under"
        ((blink)) && flags+="+blink"
        flags=${flags#+}
        for ((i = 0; i < ${#text}; i++)); do
          col=$((col + 1))
          CELL[$row,$col]="$fg $bg ${flags:--}"
        done
      fi
    done
  done < <(tm capture-pane -p -e -t "$1")
}

expect_cell() {  # row col "fg bg flags" what
  [[ ${CELL[$1,$2]-none} == "$3" ]] || fail "cell ($1,$2) $4: attributes '${CELL[$1,$2]-none}', expected '$3'"
}

expect_row() {  # session row text
  local got
  got=$(tm capture-pane -p -t "$1" | sed -n "$2p")
  [[ $got == "$3" ]] || fail "row $2 of $1:"$'\n'"  got      '$got'"$'\n'"  expected '$3'"
}

repeat() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# ------------------------------------------------------------------ 1. paint
top="         ╔$(repeat ═ 19)╡ TERMINAL PROBE ╞$(repeat ═ 22)╗"
bottom="         ╚$(repeat ═ 59)╝"
expect_glyphs() {
  expect_row "$1" 5 "$top"
  expect_row "$1" 7 "         ║ Arrows: ↑↓→←$(repeat ' ' 46)║"
  expect_row "$1" 13 "         ║ ☺ ⌂ │─█$(repeat ' ' 51)║"
  expect_row "$1" 15 "$bottom"
  expect_row "$1" 25 " Press any key"
}
term_flags() { tm display -p -t "$1" '#{alternate_on} #{keypad_flag} #{cursor_flag}'; }

# Session, TERM, probe mode, then the expected attributes of: frame, title,
# bright white on red, green, blinking red, black on white, message line.
paint_case() {
  local s=$1 term=$2 mode=$3
  shift 3
  # shellcheck disable=SC2086  # mode may be "paint mono"
  start "$s" "$term" $mode
  wait_stable "$s" "TERMINAL PROBE"
  expect_glyphs "$s"
  read_cells "$s"
  expect_cell 5 10 "$1" "frame under $term ($mode)"
  expect_cell 5 32 "$2" "title under $term ($mode)"
  expect_cell 9 13 "$3" "4Fh under $term ($mode)"
  expect_cell 10 13 "$4" "02h under $term ($mode)"
  expect_cell 11 13 "$5" "84h under $term ($mode)"
  expect_cell 12 13 "$6" "70h under $term ($mode)"
  expect_cell 25 2 "$7" "message line under $term ($mode)"
  local cursor
  cursor=$(tm display -p -t "$s" '#{cursor_x},#{cursor_y} #{cursor_flag}')
  [[ $cursor == "39,13 1" ]] || fail "cursor '$cursor' under $term, expected column 40 row 14, visible"
  [[ $(term_flags "$s") == "1 1 1" ]] || fail "terminal modes while running: '$(term_flags "$s")'"
}

# Ends with status 0 and gives the terminal back: the ordinary screen,
# keypad off, a visible cursor.
ends_cleanly() {
  wait_until "$1 to end" ended "$1"
  [[ $(exit_status "$1") == 0 ]] || fail "$1 ended with status $(exit_status "$1")"
  [[ $(term_flags "$1") == "0 0 1" ]] || fail "terminal after $1: '$(term_flags "$1")'"
}
paint_ends_cleanly() {
  tm send-keys -t "$1" Enter
  ends_cleanly "$1"
}

paint_case paint tmux-256color paint \
  "97 44 -" "93 44 -" "97 41 -" "32 40 -" "31 40 blink" "30 47 -" "30 47 -"

# Too small: the notice instead of a garbled screen; large again: the screen.
tm resize-window -t paint -x 60 -y 20
wait_stable paint "VIRN needs a terminal of at least 80 columns by 25 rows"
screen_has paint "TERMINAL PROBE" && fail "the screen is still drawn in a terminal too small"
tm resize-window -t paint -x 80 -y 25
wait_stable paint "TERMINAL PROBE"
expect_glyphs paint
screen_has paint "VIRN needs" && fail "the notice stayed after the terminal grew"
paint_ends_cleanly paint

# Too small, keys are dropped (the user cannot see what they would do) and
# Ctrl-C ends the program: the Enter that would end the probe with 0 is not
# seen, Ctrl-C ends it with 1 and the terminal is given back.
start small tmux-256color paint
wait_stable small "TERMINAL PROBE"
tm resize-window -t small -x 60 -y 20
wait_stable small "Make it larger, or press Ctrl-C to end the program"
tm send-keys -t small Enter
tm send-keys -t small C-c
wait_until "small to end" ended small
[[ $(exit_status small) == 1 ]] || fail "Ctrl-C in a terminal too small: status $(exit_status small)"
[[ $(term_flags small) == "0 0 1" ]] || fail "terminal after Ctrl-C: '$(term_flags small)'"
screen_has small "ended with Ctrl-C while the terminal" ||
  fail "no line saying why the probe ended"

# Eight colours: bright foregrounds through bold.
paint_case paint8 screen paint \
  "37 44 bold" "33 44 bold" "37 41 bold" "32 40 -" "31 40 blink" "30 47 -" "30 47 -"
paint_ends_cleanly paint8

# The monochrome adapter: normal, bright, reverse; colours do not show.
paint_case mono tmux-256color "paint mono" \
  "97 40 -" "97 40 -" "97 40 -" "37 40 -" "37 40 blink" "30 47 -" "30 47 -"
paint_ends_cleanly mono

# Killed by a signal: the handler gives the terminal back, the signal ends it.
start killed tmux-256color paint
wait_stable killed "TERMINAL PROBE"
pid=$(probe_pid killed)
[[ -n $pid ]] || die "no probe process in the killed pane"
kill -TERM "$pid"
wait_until "killed to end" ended killed
[[ $(exit_status killed) == 143 ]] || fail "SIGTERM did not end the program: status $(exit_status killed)"
[[ $(term_flags killed) == "0 0 1" ]] || fail "terminal after SIGTERM: '$(term_flags killed)'"

# Handed to a child and taken back.
start child tmux-256color suspend
wait_stable child "BEFORE CHILD"
tm send-keys -t child Enter
wait_until "the child's prompt" screen_has child "CHILD MODE: type a line"
[[ $(term_flags child) == "0 0 1" ]] || fail "terminal modes for the child: '$(term_flags child)'"
tm send-keys -t child -l "hello"
wait_until "the child's echo" screen_has child "hello"
tm send-keys -t child Enter
wait_stable child "BEFORE CHILD"
[[ $(term_flags child) == "1 1 1" ]] || fail "terminal modes after the child: '$(term_flags child)'"
screen_has child "CHILD MODE" && fail "the child's screen shows after taking the terminal back"
paint_ends_cleanly child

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
  ends_cleanly "$s"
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
