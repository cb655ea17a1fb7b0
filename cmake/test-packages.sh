#!/usr/bin/env bash
# Builds the Debian packages with cpack, unpacks each with dpkg-deb -x into a
# scratch root, and runs the tool and imports the Python module from there.
#   test-packages.sh BUILD_DIR WORK_DIR [PYTHON]
# Exit status 77 (skipped) when cpack or dpkg-deb is missing.
set -euo pipefail
build=$1 work=$2 python=${3:-}
for tool in cpack dpkg-deb readelf; do
  command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/debs" "$work/root"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }

declare -A seen
for deb in "$work"/debs/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  seen[$name]=1
  dpkg-deb -x "$deb" "$work/root"
  echo "$name $(dpkg-deb -f "$deb" Version): $(dpkg-deb -f "$deb" Depends)"
done
version=$("$build/cli/tarquel" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | head -n1)
expected=(libtarquel1 libtarquel-dev tarquel "libc3-tarquel$version")
[ -n "$python" ] && expected+=(python3-tarquel)
for name in "${expected[@]}"; do
  [ -n "${seen[$name]:-}" ] || fail "no package $name"
  for f in copyright changelog.Debian.gz; do
    [ -f "$work/root/usr/share/doc/$name/$f" ] || fail "$name: no /usr/share/doc/$name/$f"
  done
done

root=$work/root
# Where each file went.
for f in usr/bin/tarquel usr/share/man/man1/tarquel.1.gz usr/share/bash-completion/completions/tarquel \
         usr/share/zsh/vendor-completions/_tarquel usr/include/tarquel-1/Tarquel/Tarquel.h; do
  [ -e "$root/$f" ] || fail "$f not in the packages"
done
libs=$(find "$root" -name 'libtarquel.so.*' -type f)
[ -n "$libs" ] || fail "no libtarquel.so in the packages"
libdir=$(dirname "$(echo "$libs" | head -n1)")
[ -n "$(find "$root" -name 'libc3_tarquel.so.*' -type f)" ] || fail "no package module"
# The libraries and the tool without symbol tables: stripped.
for bin in "$root/usr/bin/tarquel" $libs $(find "$root" -name 'libc3_tarquel.so.*' -type f) \
           $(find "$root" -name '_tarquel*.so' -type f); do
  ! readelf -S "$bin" | grep -q '\.symtab' || fail "$bin is not stripped"
done

# The tool from the scratch root gives what the build's tool gives.
tool=$root/usr/bin/tarquel
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
[ "$("$tool" --version)" = "$("$build/cli/tarquel" --version)" ] || fail "tarquel --version"
key=(--key 0123456789abcdeff0e1d2c3b4a59687 --iv fedcba9876543210)
printf 'id,secret\n1,"a, b"\n' >"$work/in.csv"
"$tool" encrypt-string "${key[@]}" --csv secret -i "$work/in.csv" -o "$work/out.csv"
cmp <("$build/cli/tarquel" encrypt-string "${key[@]}" --csv secret -i "$work/in.csv") "$work/out.csv" ||
  fail "the packaged tool's CSV output differs from the build's"
"$tool" decrypt-string "${key[@]}" --csv 2 -i "$work/out.csv" | cmp - "$work/in.csv" || fail "CSV round trip"
bash -c "source '$root/usr/share/bash-completion/completions/tarquel' && complete -p tarquel" >/dev/null ||
  fail "bash completion"

# The Python module from the scratch root, and nothing from the build.
if [ -n "$python" ]; then
  pydir=$(dirname "$(dirname "$(find "$root" -name '_tarquel*.so' | head -n1)")")
  # Debian's interpreters look for packaged modules there.
  [ "$pydir" = "$root/usr/lib/python3/dist-packages" ] || fail "the Python module is in $pydir"
  out=$(cd "$work" && PYTHONPATH=$pydir "$python" -c '
import sys, tarquel
assert tarquel.__file__.startswith(sys.argv[1]), tarquel.__file__
print(tarquel.encode(b"abc"))' "$root") || fail "import tarquel from the packages"
  [ "$out" = "MK7X" ] || fail "tarquel.encode gave $out"
  # The package module loads beside the packaged library and finds its
  # palette bitmap among its resources.
  module=$(find "$root" -name 'libc3_tarquel.so.*' -type f | head -n1)
  "$python" -c '
import ctypes, sys
m = ctypes.CDLL(sys.argv[1])
m.FindResource.restype = ctypes.c_void_p
size = ctypes.c_size_t()
assert m.FindResource(b"BITMAP", b"TTARQUEL", ctypes.byref(size)) and size.value > 0, "no TTARQUEL bitmap"
' "$module" || fail "the package module from the packages"
fi
echo "packages: ${!seen[*]}: all good"
