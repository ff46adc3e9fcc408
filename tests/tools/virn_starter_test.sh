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
printf '#!/bin/sh\necho "cwd=\$(pwd) drive_c=\$VIRN_DRIVE_C args=\$*"\n' > build/bin/makmod
chmod +x build/bin/makmod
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

# Without a terminal and without a key script it refuses to start.
set +e
err=$(env -u VIRN_KEYS "$root/virn" 2>&1 </dev/null)
status=$?
set -e
[[ $status == 1 && "$err" == *"need a terminal"* ]] || fail "no terminal: $status $err"
echo "ok"
