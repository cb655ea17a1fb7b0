#!/usr/bin/env bash
# Valgrind's memcheck over the default test suite (the slow tests left out):
# every program of the suite runs under memcheck once, with all its test
# cases, and the tool runs under memcheck for every command its end-to-end
# tests give it. Any memory error or definite leak fails the run.
#   bash scripts/memcheck.sh            # build in build-memcheck/, then check
# Takes a while: programs run some 20 to 50 times slower under memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-memcheck}
source scripts/lib/packages.sh
need_packages valgrind "${TARQUEL_PACKAGES[@]}"
command -v valgrind >/dev/null || {
  echo "valgrind is not installed" >&2
  exit 1
}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j2
BUILD=$(cd "$BUILD_DIR" && pwd)

# Shorter superblocks than valgrind's default: the vector kernels' long
# unrolled runs can exhaust its translator's scratch storage otherwise.
MEMCHECK=(valgrind --tool=memcheck --quiet --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect --track-origins=yes
          --vex-guest-max-insns=25)

# One line per run: working directory, then the command, tab-separated.
# GoogleTest cases of one program run together; other tests keep their
# arguments. Only programs of the build, and the scripts that take the tool
# as --tarquel: they get a wrapper that runs it under memcheck.
mapfile -t runs < <(ctest --test-dir "$BUILD" --show-only=json-v1 -LE slow | BUILD="$BUILD" MEMCHECK="${MEMCHECK[*]}" python3 -c '
import json, os, sys
build, memcheck = os.environ["BUILD"], os.environ["MEMCHECK"]
seen = []
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    cwd = props.get("WORKING_DIRECTORY", build)
    if "--tarquel" in cmd:
        i = cmd.index("--tarquel")
        wrapper = os.path.join(build, "memcheck-" + os.path.basename(cmd[i + 1]))
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (memcheck, cmd[i + 1]))
        os.chmod(wrapper, 0o755)
        cmd = cmd[:i + 1] + [wrapper] + cmd[i + 2:]
    elif cmd and cmd[0].startswith(build + "/"):
        cmd = ["@"] + [c for c in cmd if not c.startswith("--gtest_")]
    else:
        continue
    line = "\t".join([cwd] + cmd)
    if line not in seen:
        seen.append(line)
        print(line)
')

LOGS="$BUILD/memcheck-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
failed=()
n=0
for run in "${runs[@]}"; do
  n=$((n + 1))
  IFS=$'\t' read -r -a parts <<<"$run"
  cwd=${parts[0]}
  cmd=("${parts[@]:1}")
  [ "${cmd[0]}" = "@" ] && cmd=("${MEMCHECK[@]}" "${cmd[@]:1}")
  echo "== ${parts[*]:1}"
  if ! (cd "$cwd" && "${cmd[@]}" >"$LOGS/$n.log" 2>&1); then
    grep -v '^\[ ' "$LOGS/$n.log" | head -60
    failed+=("${cmd[*]} (log: $LOGS/$n.log)")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  printf 'memcheck FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "memcheck clean: ${#runs[@]} runs"
