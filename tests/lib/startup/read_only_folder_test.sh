#!/usr/bin/env bash
# The three programs on a data folder they cannot write, lacking the start-up
# files NETPRINT.SYS, COMPANY and PRTCODES: once as a user without write
# rights to the folder, once on a read-only bind mount. Each starts, MAKMOD
# prints the codes list (F6), LOGMEND's batch check walks every aircraft and
# names what it cannot correct, SAVEREST shows its menu; nothing in the folder
# changes, no start-up file is made, and no refusal says "in use elsewhere".
# A part that cannot be set up here (no way to drop to a user without write
# rights, no mount namespace) is skipped with a message.
# Exit 0 pass, 1 fail, 77 skipped (neither part could run).
set -u
bin=${1:?usage: read_only_folder_test.sh BIN_FOLDER}
bin=$(cd "$bin" && pwd)

work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
ran=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$bin/virn-demo-data" "$work/data" >/dev/null || { echo "virn-demo-data failed"; exit 1; }
rm -f "$work/data/NETPRINT.SYS" "$work/data/COMPANY" "$work/data/PRTCODES"*
chmod -R a+rX "$work/data"
listing() { (cd "$1" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(listing "$work/data")

# Runs the three programs as "$@" (a command prefix) on folder $1 with state
# folder $2, which that user can write.
run_all() {
  local data=$1 state=$2
  shift 2
  local -a envs=(env -i "PATH=$PATH" "HOME=$state" VIRN_DISPLAY=headless "VIRN_DRIVE_C=$data"
                 "VIRN_SCREEN_DUMP=$state/screen.txt" "VIRN_LPT1=$state/lpt1.prn" "TMPDIR=$state")
  printf 'F6 F10\n' >"$state/makmod.keys"
  printf 'ESC\n' >"$state/saverest.keys"
  "$@" "${envs[@]}" "VIRN_KEYS=$state/makmod.keys" "$bin/makmod" >"$state/makmod.out" 2>&1
  echo $? >"$state/makmod.status"
  cp "$state/screen.txt" "$state/makmod.screen" 2>/dev/null
  "$@" "${envs[@]}" "$bin/logmend" ALL CHECK >"$state/logmend.out" 2>&1
  echo $? >"$state/logmend.status"
  "$@" "${envs[@]}" "VIRN_KEYS=$state/saverest.keys" "$bin/saverest" >"$state/saverest.out" 2>&1
  echo $? >"$state/saverest.status"
  cp "$state/screen.txt" "$state/saverest.screen" 2>/dev/null
}

check_all() {
  local what=$1 state=$2
  [[ $(cat "$state/makmod.status") == 0 ]] || fail "$what: makmod ended with $(cat "$state/makmod.status"): $(head -c 400 "$state/makmod.screen" "$state/makmod.out")"
  grep -q "VIRN AIRCRAFT CODES" "$state/lpt1.prn" 2>/dev/null || fail "$what: no codes list was printed"
  local lm
  lm=$(cat "$state/logmend.status")
  grep -q "LOGSHEET CHECKING COMPLETE" "$state/logmend.out" || fail "$what: logmend did not check every aircraft: $(cat "$state/logmend.out")"
  # A fault found in a folder that cannot be written is named as such.
  if [[ $lm == 4 ]]; then
    grep -q "NOT CORRECTED: CANNOT WRITE" "$state/logmend.out" || fail "$what: logmend failed: $(cat "$state/logmend.out")"
  elif [[ $lm != 0 ]]; then
    fail "$what: logmend ended with $lm: $(cat "$state/logmend.out")"
  fi
  [[ $(cat "$state/saverest.status") == 0 ]] || fail "$what: saverest ended with $(cat "$state/saverest.status"): $(head -c 400 "$state/saverest.screen" "$state/saverest.out")"
  grep -q "VIRN Backup" "$state/saverest.screen" || fail "$what: saverest showed no banner"
  if grep -qi "in use elsewhere\|ERROR: 53\|ACCESS DENIED" "$state"/*.out "$state"/*.screen; then
    fail "$what: a refusal named the wrong cause"
  fi
  [[ $(listing "$work/data") == "$before" ]] || fail "$what: the data folder changed"
  [[ ! -e $work/data/NETPRINT.SYS && ! -e $work/data/COMPANY ]] || fail "$what: a start-up file was made"
}

# --- a user without write rights ---------------------------------------------------
state=$work/user
mkdir -p "$state"
if [[ $(id -u) == 0 ]]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    chown 65534:65534 "$state"
    run_all "$work/data" "$state" setpriv --reuid=65534 --regid=65534 --clear-groups
    check_all "no write rights" "$state"
    ran=1
  else
    echo "skipped: cannot drop to a user without write rights (no setpriv)"
  fi
else
  chmod a-w "$work/data"
  run_all "$work/data" "$state"
  chmod u+w "$work/data"
  check_all "no write rights" "$state"
  ran=1
fi

# --- a read-only bind mount ------------------------------------------------------------
state=$work/mount
mkdir -p "$state" "$work/ro"
# A mount namespace of its own (as root of a user namespace where the real
# user is not root), so the mount is gone when the programs end.
mount_prefix=(unshare -rm)
if "${mount_prefix[@]}" sh -c "mount --bind -o ro '$work/data' '$work/ro' && ! touch '$work/ro/.probe'" 2>/dev/null; then
  declare -f run_all >"$work/run_all.sh"
  "${mount_prefix[@]}" bash -c "bin='$bin'; source '$work/run_all.sh'; mount --bind -o ro '$work/data' '$work/ro' && run_all '$work/ro' '$state'"
  check_all "read-only mount" "$state"
  ran=1
else
  echo "skipped: no read-only bind mount can be made here"
fi

if ((failures)); then exit 1; fi
((ran)) || exit 77
echo "pass"
