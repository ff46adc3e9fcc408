#!/usr/bin/env bash
# ./virn on a stand-in repository: a setup script and a program that only
# record how they were run, and the real demo data maker.
# Usage: virn_starter_test.sh REPOSITORY DEMO_DATA_MAKER
set -euo pipefail
repo=$1
maker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root="$work/repo"
mkdir -p "$root/scripts" "$root/platform" "$root/lib" "$root/tools" "$root/tests"
cp "$repo/virn" "$repo/README.md" "$root/"
echo 'int x;' > "$root/platform/a.cpp"
echo 'int y;' > "$root/tests/t.cpp"
echo '' > "$root/CMakeLists.txt"
cat > "$root/scripts/setup" <<SETUP
#!/usr/bin/env bash
set -e
cd "\$(dirname "\$0")/.."
echo built >> "$work/setup.log"
mkdir -p build/bin
cp "$maker" build/bin/virn-demo-data
cat > build/bin/makmod <<'PROGRAM'
#!/bin/sh
echo "cwd=\$(pwd) drive_c=\$VIRN_DRIVE_C args=\$*"
if [ -n "\${FAKE_PRINT:-}" ]; then
  echo "lpt1=\$VIRN_LPT1 lpt2=\$VIRN_LPT2 com4=\$VIRN_COM4"
  mkdir -p "\${VIRN_LPT1#pdf:}" && echo pdf > "\${VIRN_LPT1#pdf:}/LPT1-20261223-103000.pdf"
  # a time older than the run's start: the listing goes by name, not by time
  touch -d '2019-01-01' "\${VIRN_LPT1#pdf:}/LPT1-20261223-103000.pdf"
  exit 4
fi
PROGRAM
chmod +x build/bin/makmod
cp build/bin/makmod build/bin/logmend
SETUP
chmod +x "$root/scripts/setup"
touch -d '2020-01-01' "$root/platform/a.cpp" "$root/tests/t.cpp" "$root/CMakeLists.txt"

export HOME="$work/home" XDG_DATA_HOME="$work/data"
demo="$XDG_DATA_HOME/virn/demo"
export VIRN_KEYS="$work/keys"   # the runs have no terminal
builds() { [[ -f "$work/setup.log" ]] && wc -l < "$work/setup.log" || echo 0; }

# --help builds nothing and lists the settings.
help=$("$root/virn" --help)
[[ "$help" == *"Usage: ./virn"* && "$help" == *"VIRN_SCREEN_DUMP"* ]] || fail "--help: $help"
[[ $(builds) == 0 ]] || fail "--help built the suite"

# First run: builds, makes the demo folder, starts the program inside it.
out=$("$root/virn" MONO EURO 2>/dev/null)
[[ $(builds) == 1 ]] || fail "first run: $(builds) builds"
[[ -s "$demo/MAKMOD.DAT" && -s "$demo/COMPANY" ]] || fail "no demo folder at $demo"
[[ "$out" == "cwd=$demo drive_c=$demo args=MONO EURO" ]] || fail "first run: $out"

# Second run: nothing to build, the data as the user left it; program markers
# missing from an older demo folder are added.
echo "changed" > "$demo/COMPANY"
rm "$demo/PKXARC.COM"
out=$("$root/virn" makmod 2>/dev/null)
[[ $(builds) == 1 ]] || fail "second run built again"
[[ "$(cat "$demo/COMPANY")" == "changed" ]] || fail "the demo data was overwritten"
[[ "$out" == "cwd=$demo drive_c=$demo args=" ]] || fail "second run: $out"
[[ -s "$demo/PKXARC.COM" && -s "$demo/SAVEREST.EXE" ]] || fail "the program markers were not added"

# A test source newer than the program asks for no build; a library source does.
touch -d '2021-01-01' "$root/build/bin/makmod" "$root/build/bin/virn-demo-data" "$root/build/virn.stamp"
touch -d '2022-01-01' "$root/tests/t.cpp"
"$root/virn" >/dev/null 2>&1
[[ $(builds) == 1 ]] || fail "a test source caused a build"
touch -d '2022-01-01' "$root/platform/a.cpp"
"$root/virn" >/dev/null 2>&1
[[ $(builds) == 2 ]] || fail "a newer platform source caused no build"
"$root/virn" >/dev/null 2>&1
[[ $(builds) == 2 ]] || fail "the same sources were built twice"

# Printers not set print to PDFs in the per-user folder; one set stays; the
# PDFs of the run are listed when the program ends, with its status kept.
# Whatever the files' times: the one made before the run bears the current
# time, the run's own an older one.
state="$work/state"
mkdir -p "$state/virn/printouts"
echo old > "$state/virn/printouts/LPT1-20200101-000000.pdf"
set +e
out=$(FAKE_PRINT=1 XDG_STATE_HOME="$state" VIRN_LPT2=/dev/null "$root/virn" 2>"$work/err")
status=$?
set -e
[[ $status == 4 ]] || fail "printouts: status $status"
[[ "$out" == *"lpt1=pdf:$state/virn/printouts lpt2=/dev/null com4=pdf:$state/virn/printouts"* ]] ||
  fail "printouts: $out"
err=$(cat "$work/err")
[[ "$err" == *"printouts made during this run:"*"$state/virn/printouts/LPT1-20261223-103000.pdf"* ]] ||
  fail "printouts not listed: $err"
[[ "$err" != *"LPT1-20200101-000000.pdf"* ]] || fail "an older printout was listed: $err"
out=$(XDG_STATE_HOME=relative/state "$root/virn" 2>&1)
[[ "$out" != *"printouts made"* ]] || fail "a run that printed nothing listed printouts: $out"

# Without a terminal and without a key script it refuses to start.
set +e
err=$(env -u VIRN_KEYS "$root/virn" 2>&1 </dev/null)
status=$?
set -e
[[ $status == 1 && "$err" == *"need a terminal"* ]] || fail "no terminal: $status $err"
# logmend is offered too; its batch runs ("ALL") need no terminal.
[[ "$("$root/virn" --help)" == *"makmod logmend"* ]] || fail "--help does not offer logmend"
out=$(env -u VIRN_KEYS "$root/virn" logmend ALL CHECK 2>/dev/null </dev/null)
[[ "$out" == "cwd=$demo drive_c=$demo args=ALL CHECK" ]] || fail "logmend batch: $out"
set +e
err=$(env -u VIRN_KEYS "$root/virn" logmend CHECK 2>&1 </dev/null)
status=$?
set -e
[[ $status == 1 && "$err" == *"need a terminal"* ]] || fail "logmend without a terminal: $status $err"
# The first word: a program, or a word of a command tail (the default
# program gets it, in any case); anything else is refused with the programs.
out=$("$root/virn" mono 2>/dev/null)
[[ "$out" == "cwd=$demo drive_c=$demo args=mono" ]] || fail "a tail word first: $out"
out=$("$root/virn" makmod MONO /DEV=: 2>/dev/null)
[[ "$out" == "cwd=$demo drive_c=$demo args=MONO /DEV=:" ]] || fail "a program and its words: $out"
for word in bogusword makmodd /dev; do
  set +e
  out=$("$root/virn" "$word" MONO 2>"$work/err")
  status=$?
  set -e
  err=$(cat "$work/err")
  [[ $status == 2 && -z "$out" ]] || fail "$word: status $status, started: $out"
  [[ "$err" == *"'$word' is neither a program"*"the programs: makmod logmend saverest"* ]] ||
    fail "$word: $err"
done
echo "ok"
