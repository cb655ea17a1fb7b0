#!/usr/bin/env bash
# scripts/lib/packages.sh with stand-ins for `id` and `apt-get` on PATH, so
# that nothing is installed: which packages are found missing, what apt-get
# is asked for as root (the lists updated once per run), what another user
# is told, and the status when apt-get fails. Also: no script installs
# packages but through the helper.
#   bash tests/scripts/test_packages.sh SOURCE_DIR
set -uo pipefail
SRC=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# `id -u` prints $FAKE_UID; apt-get logs its arguments and fails for the
# subcommand named in $FAKE_APT_FAIL.
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "${FAKE_UID:-0}"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
for a in "$@"; do [ "$a" = "${FAKE_APT_FAIL:-none}" ] && exit 100; done
exit 0
STUB
chmod +x "$work/bin/id" "$work/bin/apt-get"

passed=0
failed=0
check() { # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

# Runs SCRIPT (bash code using the helper) in a fresh shell; prints
# "status|apt-get calls joined by ;|standard error".
run() {
  : >"$work/apt.log"
  local status
  PATH="$work/bin:$PATH" APT_LOG="$work/apt.log" bash -c "set -euo pipefail; source '$SRC/scripts/lib/packages.sh'; $1" \
    >/dev/null 2>"$work/err"
  status=$?
  printf '%s|%s|%s' "$status" "$(paste -sd';' "$work/apt.log")" "$(cat "$work/err")"
}

# Packages every Debian system has, and names no archive has.
have=(dpkg bash)
none1=tarquel-test-no-such-package-a
none2=tarquel-test-no-such-package-b
install="install -y -q --no-install-recommends"

check "missing ones listed in order" "$none1 $none2" \
  "$(source "$SRC/scripts/lib/packages.sh"; missing_packages "$none1" dpkg "$none2" bash | paste -sd' ')"

# name ~ environment ~ code ~ expected "status|apt-get calls|stderr"
cases=(
  "nothing missing as root~~need_packages ${have[*]}~0||"
  "missing as root: update, then only those~FAKE_UID=0~need_packages $none1 dpkg $none2~0|update -q;$install $none1 $none2|"
  "lists updated once per run~FAKE_UID=0~need_packages $none1; need_packages bash $none2~0|update -q;$install $none1;$install $none2|"
  "another user is told and goes on~FAKE_UID=1000~need_packages dpkg $none1 $none2; echo on >&2~0||Missing packages (run as root to install them): $none1 $none2
on"
  "told only when asked not to install~FAKE_UID=0 TARQUEL_NO_INSTALL=1~need_packages $none1~0||Missing packages (run as root to install them): $none1"
  "failed install stops the script~FAKE_UID=0 FAKE_APT_FAIL=install~need_packages $none1; echo after >&2~100|update -q;$install $none1|"
  "failed update stops the script~FAKE_UID=0 FAKE_APT_FAIL=update~need_packages $none1; echo after >&2~1|update -q|"
  "a failure can be caught~FAKE_UID=0 FAKE_APT_FAIL=install~need_packages $none1 || echo caught >&2~0|update -q;$install $none1|caught"
)
for c in "${cases[@]}"; do
  IFS='~' read -r -d '' name env code expected <<<"$c" || true
  expected=${expected%$'\n'}
  actual=$(env $env FAKE_DUMMY=1 bash -c "$(declare -f run); SRC='$SRC' work='$work' run '$code'")
  # Installing prints what it installs on standard output: not compared.
  check "$name" "$expected" "$actual"
done

# Every script gets its packages through the helper: apt-get and dpkg-query
# appear nowhere else, and each script sources it.
for s in "$SRC"/scripts/*.sh; do
  others=$(grep -nE '^[^#]*\b(apt-get|dpkg-query)\b' "$s" | grep -vE '"[^"]*(apt-get|dpkg-query)[^"]*"')
  check "$(basename "$s") leaves installing to the helper" "" "$others"
  grep -qE '^[[:space:]]*source .*lib/packages\.sh' "$s"
  check "$(basename "$s") sources the helper" 0 "$?"
  bash -n "$s"
  check "$(basename "$s") parses" 0 "$?"
done

# Sources come through apt from wherever this machine's apt is set up to
# reach: no file of the project names an address to download from.
if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
  addresses=$(cd "$SRC" && git ls-files -z | xargs -0 grep -IlE '(https?|ftp)://' 2>/dev/null)
  check "no download address in the project" "" "$addresses"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
