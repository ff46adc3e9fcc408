#!/usr/bin/env bash
# The install step into a temporary prefix, then the README's crontab line as
# cron runs it: a bare environment, no terminal, the program from the prefix
# in a demo data folder, its lines appended to a log.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix="$work/opt/virn"
(umask 022 && cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1) ||
  { cat "$work/install.log"; echo "FAIL: cmake --install" >&2; exit 1; }

for program in makmod logmend saverest virn-disk virn-format virn-print virn-report virn-demo-data dos-drive/DOS/FORMAT.EXE; do
  [[ -f "$prefix/bin/$program" && -x "$prefix/bin/$program" ]] || fail "$program is not installed"
done
[[ -s "$prefix/bin/MAKMOD.HLP" ]] || fail "MAKMOD.HLP is not installed"
[[ -f "$prefix/lib/virn/virn-pdf.so" ]] || fail "the PDF writer module is not installed"
# The DOS drive's program counts as trusted only when nobody else may change
# it or its folders.
for path in "$prefix/bin/dos-drive" "$prefix/bin/dos-drive/DOS" "$prefix/bin/dos-drive/DOS/FORMAT.EXE"; do
  [[ -z $(find "$path" -maxdepth 0 -perm /022) ]] || fail "$path is writable by others: $(stat -c %A "$path")"
done

data="$work/srv/virn/data"
VIRN_TODAY=2026-12-23 "$prefix/bin/virn-demo-data" "$data" >/dev/null 2>&1 || fail "the installed demo data maker failed"

# The crontab line, word for word but for the two folders.
line="cd $data && $prefix/bin/logmend ALL CHECK >>logmend.log 2>&1"
env -i HOME="$work/home" PATH=/usr/bin:/bin SHELL=/bin/sh VIRN_TODAY=2026-12-23 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" /bin/sh -c "$line" </dev/null
status=$?
log="$data/logmend.log"
# The demo's N650BH carries faults that the check corrects: status 1.
[[ $status == 1 ]] || fail "logmend ALL CHECK from the prefix: status $status; $(cat "$log" 2>/dev/null)"
grep -q "LOGSHEET CHECKING COMPLETE" "$log" || fail "the log lacks the closing line: $(cat "$log")"
grep -q "FILES HAVE BEEN CORRECTED" "$log" || fail "the log lacks the corrections: $(cat "$log")"
# Run again, the log is appended to and the files need no more correcting.
env -i HOME="$work/home" PATH=/usr/bin:/bin VIRN_TODAY=2026-12-23 \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" /bin/sh -c "$line" </dev/null
status=$?
[[ $status == 0 ]] || fail "the second night: status $status"
[[ $(grep -c "LOGSHEET CHECKING COMPLETE" "$log") == 2 ]] || fail "the log was not appended to"

# The installed MAKMOD prints its codes list to a pdf: printer through the
# PDF writer module of the prefix.
cp "$prefix/bin/MAKMOD.HLP" "$data/"
echo "F6 F10" >"$work/keys.txt"
env -i HOME="$work/home" PATH=/usr/bin:/bin VIRN_TODAY=2026-12-23 VIRN_NOW=10:30 VIRN_DISPLAY=headless \
  VIRN_KEYS="$work/keys.txt" VIRN_SCREEN_DUMP="$work/screen.txt" VIRN_LPT1="pdf:$work/printouts" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  /bin/sh -c "cd $data && $prefix/bin/makmod" </dev/null >"$work/makmod.log" 2>&1 ||
  fail "makmod from the prefix: status $?; $(cat "$work/makmod.log")"
[[ $(head -c 5 "$work/printouts/LPT1-20261223-103000.pdf" 2>/dev/null) == "%PDF-" ]] ||
  fail "the installed makmod made no PDF: $(ls "$work/printouts" 2>&1); $(cat "$work/makmod.log")"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed and run from $prefix"
