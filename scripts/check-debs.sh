#!/usr/bin/env bash
# The Debian packages: builds them with cpack from a build folder configured
# for Debian's layout (prefix /usr, libraries in the multiarch folder, the
# PostgreSQL extension for PostgreSQL 15), checks what each one holds, and
# runs lintian on them. Fails on any lintian error or warning that the
# packages' own overrides do not explain, and on any missing file.
#
#   bash scripts/check-debs.sh [BUILD_DIR [DEB_DIR]]
#
# BUILD_DIR defaults to build-debs/ in the source tree, DEB_DIR to
# BUILD_DIR/debs; the .deb files are left there, for
# scripts/check-debs-in-root.sh. As root it installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/packages.sh
need_packages "${TARQUEL_DEB_PACKAGES[@]}"

BUILD_DIR=$(realpath -m "${1:-$ROOT/build-debs}")
DEB_DIR=$(realpath -m "${2:-$BUILD_DIR/debs}")
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The changelog entry's date: the last commit's, so that the same sources
# give the same packages.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$ROOT" rev-parse HEAD >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# A build folder of another kind (the default /usr/local one) is left alone.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] && ! grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$BUILD_DIR/CMakeCache.txt"; then
  fail "$BUILD_DIR is configured for another prefix; give a folder of its own for the packages"
fi
mkdir -p "$BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARQUEL_BUILD_TESTS=OFF -DTARQUEL_BUILD_EXAMPLES=OFF -DTARQUEL_BUILD_PG_EXTENSION=ON >"$BUILD_DIR/configure.log" 2>&1 ||
  { cat "$BUILD_DIR/configure.log"; fail "configure"; }
cmake --build "$BUILD_DIR" -j2
rm -rf "$DEB_DIR"
mkdir -p "$DEB_DIR"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$DEB_DIR" >"$DEB_DIR/cpack.log" 2>&1 ||
  { cat "$DEB_DIR/cpack.log"; fail "cpack"; }
rm -rf "$DEB_DIR/_CPack_Packages"

version=$(sed -n 's/^#define TARQUEL_VERSION_STRING "\([0-9.]*\)"$/\1/p' Tarquel/Version.h)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
expected=(libtarquel1 libtarquel-dev tarquel python3-tarquel "libc3-tarquel$version" postgresql-15-tarquel)
py=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
py_next=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % (sys.version_info[0], sys.version_info[1] + 1))')
pg_pkglibdir=$(/usr/lib/postgresql/15/bin/pg_config --pkglibdir)
pg_sharedir=$(/usr/lib/postgresql/15/bin/pg_config --sharedir)

# What each package must hold, as one pattern a line (a path in the package).
must_hold() {
  case $1 in
    libtarquel1) printf '%s\n' "./$libdir/libtarquel.so.$version" "./$libdir/libtarquel.so.1" \
                   "./$libdir/sqlite3/tarquel.so" ;;
    libtarquel-dev) printf '%s\n' "./$libdir/libtarquel.so" "./$libdir/libtarquel.a" \
                      "./$libdir/cmake/Tarquel/TarquelConfig.cmake" \
                      "./$libdir/pkgconfig/tarquel.pc" ./usr/include/tarquel-1/Tarquel/Tarquel.h \
                      ./usr/include/tarquel-1/tarquel.h ;;
    tarquel) printf '%s\n' ./usr/bin/tarquel ./usr/share/man/man1/tarquel.1.gz \
               ./usr/share/bash-completion/completions/tarquel ./usr/share/zsh/vendor-completions/_tarquel ;;
    python3-tarquel) printf '%s\n' ./usr/lib/python3/dist-packages/tarquel/__init__.py ;;
    libc3-tarquel*) printf '%s\n' "./$libdir/libc3_tarquel.so.$version" \
                      "./$libdir/cmake/Tarquel/TarquelPackageTargets.cmake" ;;
    postgresql-15-tarquel) printf '%s\n' ".$pg_pkglibdir/tarquel.so" ".$pg_sharedir/extension/tarquel.control" \
                             ".$pg_sharedir/extension/tarquel--1.0.sql" \
                             ".$pg_sharedir/extension/tarquel--1.0--1.1.sql" ;;
  esac
}

declare -A seen
for deb in "$DEB_DIR"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  seen[$name]=1
  echo "$name $(dpkg-deb -f "$deb" Version): $(dpkg-deb -f "$deb" Depends)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$name: version $(dpkg-deb -f "$deb" Version)"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for f in $(must_hold "$name") "./usr/share/doc/$name/copyright" "./usr/share/doc/$name/changelog.Debian.gz"; do
    grep -qxF "$f" <<<"$contents" || fail "$name lacks $f"
  done
  # Libraries only in the multiarch folder, never in /usr/lib itself.
  if grep -E '^\./usr/lib/[^/]+\.(so|a)(\.|$)' <<<"$contents"; then fail "$name: libraries outside $libdir"; fi
  # No uncompressed man page.
  if grep -E '^\./usr/share/man/.*[^z]$' <<<"$contents" | grep -v '/$'; then fail "$name: man page not compressed"; fi
  control=$(mktemp -d)
  dpkg-deb -e "$deb" "$control"
  # The ldconfig trigger, never ldconfig from a maintainer script.
  if grep -ls ldconfig "$control"/postinst "$control"/postrm "$control"/preinst "$control"/prerm; then
    fail "$name: a maintainer script runs ldconfig"
  fi
  case $name in
    libtarquel1 | libc3-tarquel*)
      grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "$name: no ldconfig trigger"
      grep -qsF " $name (>= $version-1)" "$control/shlibs" || fail "$name: no shlibs"
      ;;
    python3-tarquel)
      depends=$(dpkg-deb -f "$deb" Depends)
      if ! grep -qF "python3 (>= $py)" <<<"$depends" || ! grep -qF "python3 (<< $py_next)" <<<"$depends"; then
        fail "$name: does not depend on Python $py: $depends"
      fi
      ;;
  esac
  rm -rf "$control"
done
for name in "${expected[@]}"; do
  [ -n "${seen[$name]:-}" ] || fail "no package $name"
done

# Errors and warnings fail; the tags the packages' own overrides explain do
# not, and are listed once.
lintian --fail-on error,warning --display-info "$DEB_DIR"/*.deb || fail "lintian"
echo "overridden:"
lintian --fail-on none --show-overrides "$DEB_DIR"/*.deb | grep '^O: ' | sort -u || true
echo "Debian packages in $DEB_DIR: ${!seen[*]}: lintian clean"
