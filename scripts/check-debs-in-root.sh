#!/usr/bin/env bash
# The Debian packages on a pristine Debian 12 system: installs the .deb files
# in the given root with apt-get (their dependencies from Debian), uses each
# part once, purges them and checks that nothing they installed is left.
#
#   bash scripts/check-debs-in-root.sh ROOT DEB_DIR
#
# ROOT is a Debian 12 root folder (mmdebstrap --variant=apt bookworm ROOT)
# with /proc, /dev and /sys mounted by the caller; DEB_DIR holds the packages
# that scripts/check-debs.sh made (all of them, or some: each part is used
# when its package is there). Run as root. The same value is encrypted by
# the tool, the Python module, a C program built against libtarquel-dev, the
# SQLite extension and the PostgreSQL extension: all must agree and decrypt
# it back. The PostgreSQL extension is created in a throwaway
# cluster run as the postgres user. To build and load those, the root gets
# gcc, pkg-config and python3 besides the packages' own dependencies; they
# stay there, the root being a scratch one.
set -euo pipefail
source "$(dirname "$0")/lib/packages.sh"
[ $# -eq 2 ] || {
  echo "usage: $0 ROOT DEB_DIR" >&2
  exit 2
}
ROOT=$(realpath "$1")
DEB_DIR=$(realpath "$2")
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root (chroot)"
[ -x "$ROOT/usr/bin/apt-get" ] || fail "$ROOT is no Debian root"
[ -e "$ROOT/proc/self/stat" ] || fail "$ROOT/proc is not mounted"
[ -e "$ROOT/dev/null" ] || fail "$ROOT/dev is not mounted"
shopt -s nullglob
debs=("$DEB_DIR"/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no .deb files in $DEB_DIR"

in_root() { _tarquel_in_root "$ROOT" "$@"; }

# The packages' names and every path they hold, read from the files.
names=()
version=$(dpkg-deb -f "${debs[0]}" Version)
version=${version%-*}
paths=$(mktemp)
existed=$(mktemp)
for deb in "${debs[@]}"; do
  names+=("$(dpkg-deb -f "$deb" Package)")
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >>"$paths"
done
sort -u -o "$paths" "$paths"
echo "packages: ${names[*]}"

# Inside the root: the packages, a place to work, and no service started by
# a package's maintainer scripts.
work=/var/tmp/tarquel-debs
rm -rf "$ROOT$work"
mkdir -p "$ROOT$work/debs"
cp "${debs[@]}" "$ROOT$work/debs/"
policy=$ROOT/usr/sbin/policy-rc.d
[ ! -e "$policy" ] || fail "$policy exists already"
installed=
cleanup() {
  # A failed run leaves the root as it found it, for the next one.
  [ -z "$installed" ] || root_apt "$ROOT" purge -y "${names[@]}" >/dev/null 2>&1 || true
  rm -f "$policy"
  rm -rf "${ROOT:?}$work" "$paths" "$existed"
}
trap cleanup EXIT
printf '#!/bin/sh\nexit 101\n' >"$policy"
chmod 755 "$policy"

# What was there before: the folders the packages share with the system.
while read -r p; do
  [ -e "$ROOT$p" ] && echo "$p"
done <"$paths" >"$existed"

has() { [[ " ${names[*]} " == *" $1 "* ]]; }
tools=(python3)
has libtarquel-dev && tools+=(gcc libc6-dev pkg-config)
root_apt "$ROOT" update
root_apt "$ROOT" install -y --no-install-recommends "${tools[@]}"
installed=1
root_apt "$ROOT" install -y --no-install-recommends "${debs[@]/#$DEB_DIR/$work/debs}"
for name in "${names[@]}"; do
  [ "$(root_dpkg_query "$ROOT" -W -f='${Status}' "$name")" = "install ok installed" ] || fail "$name not installed"
done

# The ldconfig trigger ran: the linker's cache knows the libraries.
cache=$(in_root ldconfig -p)
if has libtarquel1; then
  grep -q 'libtarquel\.so\.1 ' <<<"$cache" || fail "libtarquel.so.1 not in the linker's cache"
fi
if grep -q '^/usr/lib/.*/libc3_tarquel\.so\.[0-9.]*$' "$paths"; then
  grep -q 'libc3_tarquel\.so\.' <<<"$cache" || fail "libc3_tarquel.so not in the linker's cache"
fi
libdir=$(dirname "$(grep -m1 '/libtarquel\.so\.1$' "$paths")")

key=0123456789abcdeff0e1d2c3b4a59687
iv=fedcba9876543210
plain='Tarquel, packaged'
declare -A ciphertext

# The tool: a string and a file, there and back.
check_tool() {
  ciphertext[tool]=$(printf '%s' "$plain" | in_root tarquel encrypt-string --key "$key" --iv "$iv")
  [ "$(printf '%s' "${ciphertext[tool]}" | in_root tarquel decrypt-string --key "$key" --iv "$iv")" = "$plain" ] ||
    fail "tarquel: string round trip"
  head -c 100000 /dev/urandom >"$ROOT$work/data"
  in_root tarquel encrypt --key "$key" --iv "$iv" -i "$work/data" -o "$work/data.enc"
  in_root tarquel decrypt --key "$key" --iv "$iv" -i "$work/data.enc" -o "$work/data.dec"
  cmp "$ROOT$work/data" "$ROOT$work/data.dec" || fail "tarquel: file round trip"
  grep -q '^\.TH TARQUEL 1' <<<"$(zcat "$ROOT/usr/share/man/man1/tarquel.1.gz")" || fail "the man page tarquel.1.gz"
}
has tarquel && check_tool

# The Python module, with Debian's interpreter; the package module loaded
# beside it through ctypes, with its palette bitmap.
if has python3-tarquel; then
  ciphertext[python]=$(in_root /usr/bin/python3 -c '
import sys, tarquel
key, iv, plain = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), sys.argv[3].encode()
text = tarquel.encrypt(plain, key, iv)
assert tarquel.decrypt(text, key, iv) == plain, "round trip"
assert tarquel.__file__.startswith("/usr/lib/python3/dist-packages/"), tarquel.__file__
print(text)' "$key" "$iv" "$plain") || fail "python3-tarquel"
fi
if has "libc3-tarquel$version"; then
  in_root /usr/bin/python3 -c '
import ctypes, glob, sys
m = ctypes.CDLL(glob.glob(sys.argv[1] + "/libc3_tarquel.so.*")[0])
m.FindResource.restype = ctypes.c_void_p
size = ctypes.c_size_t()
assert m.FindResource(b"BITMAP", b"TTARQUEL", ctypes.byref(size)) and size.value > 0, "no TTARQUEL bitmap"
' "$libdir" || fail "the package module"
fi

# The SQLite extension, through Python's sqlite3 module.
if has libtarquel1; then
  ciphertext[sqlite]=$(in_root /usr/bin/python3 -c '
import sqlite3, sys
db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension(sys.argv[1] + "/sqlite3/tarquel")
key, iv, plain = bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), sys.argv[4]
text = db.execute("SELECT tarquel_encrypt(?, ?, ?)", (plain, key, iv)).fetchone()[0]
back = db.execute("SELECT tarquel_decrypt(?, ?, ?)", (text, key, iv)).fetchone()[0]
assert (back.decode() if isinstance(back, bytes) else back) == plain, "round trip"
print(text)' "$libdir" "$key" "$iv" "$plain") || fail "the SQLite extension"
fi

# The library: a C program built with pkg-config against libtarquel-dev.
cat >"$ROOT$work/consumer.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarquel.h>

static size_t unhex(const char* hex, char* out) {
    size_t n = strlen(hex) / 2;
    for (size_t i = 0; i < n; ++i) sscanf(hex + 2 * i, "%2hhx", (unsigned char*)&out[i]);
    return n;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    char key[64], iv[8], text[256], back[256];
    size_t key_len = unhex(argv[1], key), iv_len = unhex(argv[2], iv), len = strlen(argv[3]);
    size_t text_len = sizeof text - 1, back_len = sizeof back;
    if (tarquel_encrypt_value(argv[3], len, key, key_len, iv, iv_len, TARQUEL_CBC, TARQUEL_TEXT, text, &text_len) !=
            TARQUEL_OK ||
        tarquel_decrypt_value(text, text_len, key, key_len, iv, iv_len, TARQUEL_CBC, TARQUEL_TEXT, back, &back_len) !=
            TARQUEL_OK) {
        fprintf(stderr, "%s\n", tarquel_last_error());
        return 1;
    }
    if (back_len != len || memcmp(back, argv[3], len) != 0) return 1;
    text[text_len] = '\0';
    puts(text);
    return 0;
}
EOF
if has libtarquel-dev; then
  in_root sh -c "cd $work && gcc -Wall -o consumer consumer.c \$(pkg-config --cflags --libs tarquel)" ||
    fail "building against libtarquel-dev"
  ciphertext[library]=$(in_root "$work/consumer" "$key" "$iv" "$plain") || fail "the C program"
fi

# The PostgreSQL extension: its files where the server looks, then
# CREATE EXTENSION in a throwaway cluster run as the postgres user.
check_postgres() {
  pg_bin=/usr/lib/postgresql/15/bin
  pkglibdir=$(in_root $pg_bin/pg_config --pkglibdir)
  sharedir=$(in_root $pg_bin/pg_config --sharedir)
  for f in "$pkglibdir/tarquel.so" "$sharedir/extension/tarquel.control" "$sharedir/extension/tarquel--1.0.sql"; do
    [ -f "$ROOT$f" ] || fail "$f not installed"
  done
  pg=$work/pg
  mkdir -p "$ROOT$pg"
  in_root chown postgres: "$pg"
  as_postgres() { in_root runuser -u postgres -- "$@"; }
  as_postgres $pg_bin/initdb -D "$pg/data" -A trust -E UTF8 --no-locale >/dev/null
  stop_pg() { as_postgres $pg_bin/pg_ctl -D "$pg/data" -m immediate -w stop >/dev/null 2>&1 || true; }
  trap 'stop_pg; cleanup' EXIT
  # No TCP port: the unix socket in the cluster's own folder only.
  as_postgres $pg_bin/pg_ctl -D "$pg/data" -l "$pg/server.log" -w -o "-c listen_addresses= -c unix_socket_directories=$pg" \
    start >/dev/null || {
    cat "$ROOT$pg/server.log" >&2
    fail "the PostgreSQL server did not start"
  }
  psql=(as_postgres psql -h "$pg" -d postgres -X -q -t -A -v ON_ERROR_STOP=1)
  "${psql[@]}" -c 'CREATE EXTENSION tarquel' || fail "CREATE EXTENSION tarquel"
  ciphertext[postgres]=$("${psql[@]}" -c "SELECT tarquel_encrypt('$plain', '\\x$key'::bytea, '\\x$iv'::bytea)")
  [ "$("${psql[@]}" -c "SELECT tarquel_decrypt('${ciphertext[postgres]}', '\\x$key'::bytea, '\\x$iv'::bytea)")" = \
    "$plain" ] || fail "PostgreSQL round trip"
  "${psql[@]}" -c 'DROP EXTENSION tarquel'
  stop_pg
}
has postgresql-15-tarquel && check_postgres

# One value, one ciphertext, whichever part made it.
parts=("${!ciphertext[@]}")
[ ${#parts[@]} -gt 0 ] || fail "no part to use"
for part in "${parts[@]}"; do
  [ "${ciphertext[$part]}" = "${ciphertext[${parts[0]}]}" ] ||
    fail "$part gives ${ciphertext[$part]}, ${parts[0]} ${ciphertext[${parts[0]}]}"
done
echo "all parts agree: ${!ciphertext[*]}"

# Purged, nothing of theirs is left but what was there before.
root_apt "$ROOT" purge -y "${names[@]}"
installed=
# A path of theirs still there must have been there before, or be a folder
# that a package still installed owns (usr/lib/postgresql/15/lib, ...).
left=$(while read -r p; do
  [ -e "$ROOT$p" ] || [ -L "$ROOT$p" ] || continue
  grep -qxF "$p" "$existed" && continue
  [ -d "$ROOT$p" ] && [ ! -L "$ROOT$p" ] && root_dpkg_query "$ROOT" -S "$p" >/dev/null 2>&1 && continue
  echo "$p"
done <"$paths")
[ -z "$left" ] || fail "left behind after purging: $left"
! grep -q 'libtarquel\.so\.1 ' <<<"$(in_root ldconfig -p)" || fail "libtarquel.so.1 still in the linker's cache"
for name in "${names[@]}"; do
  status=$(root_dpkg_query "$ROOT" -W -f='${Status}' "$name" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] || fail "$name: $status after purging"
done
echo "installed, used and purged: ${names[*]}"
