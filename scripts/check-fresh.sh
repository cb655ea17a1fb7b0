#!/usr/bin/env bash
# The README's two commands on a pristine Debian 12: makes a minimal root
# with mmdebstrap from this machine's own apt sources and settings, copies a
# clean clone of HEAD into it, and runs `bash scripts/demo.sh` and
# `bash scripts/test.sh` inside it as root, with /proc, /dev, /sys and a
# private /tmp mounted (unmounted again on every exit). Prints the time each
# command took; exits non-zero when either fails.
#
#   bash scripts/check-fresh.sh            # root in a temporary folder, removed at the end
#   FRESH_KEEP=1 bash scripts/check-fresh.sh   # keep the root (its path is printed)
#   FRESH_AFTER="bash scripts/x.sh" bash scripts/check-fresh.sh
#                                          # one more command inside, after the two
#   FRESH_DEBS=build-debs/debs bash scripts/check-fresh.sh
#                                          # then the Debian packages in that folder
#                                          # (scripts/check-debs.sh makes them) in a
#                                          # second pristine root, installed, used
#                                          # and purged (scripts/check-debs-in-root.sh)
# Needs root (chroot and mounts). Downloaded packages are kept in this
# machine's apt cache, so a second run fetches less.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib/packages.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh.sh: needs root (mmdebstrap, chroot and mounts)" >&2
  exit 1
fi
need_packages mmdebstrap git

# The machine's own apt sources, as they are: deb822 files and one-line lists.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && grep -Eq '^[[:space:]]*(Types:[[:space:]]*deb|deb[[:space:]])' "$f" && sources+=("$f")
done
# Only Debian's archive: other repositories the machine may list (a vendor's
# SDK, say) are not part of Debian 12.
debian_sources=()
for f in "${sources[@]}"; do
  grep -q 'debian-archive-keyring\|/debian' "$f" && debian_sources+=("$f")
done
if [ "${#debian_sources[@]}" -eq 0 ]; then
  echo "check-fresh.sh: no Debian apt source found in /etc/apt" >&2
  exit 1
fi
# How this machine reaches the archive (proxies, validity checks of a
# snapshot): the apt settings that speak of Acquire.
aptopts=()
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && grep -q 'Acquire' "$f" && aptopts+=(--aptopt="$f")
done

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/tarquel-fresh.XXXXXX")
CHROOT=$WORK/root
mounted=()
cleanup() {
  local status=$?
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  if [ -n "${FRESH_KEEP:-}" ]; then
    echo "check-fresh.sh: the root is kept in $CHROOT"
  else
    # Only what is no longer a mount point goes.
    if ! grep -q " $WORK/" /proc/mounts; then rm -rf "$WORK"; fi
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mount_in() { # mount_in TARGET MOUNT-ARGUMENTS...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

seconds() { date +%s; }
show_time() { printf '%s: %d min %02d s\n' "$1" $(($2 / 60)) $(($2 % 60)); }

# A pristine root in the folder ROOT, with /proc, /sys, /dev and a private
# /tmp mounted, and this machine's apt cache for its downloads; with
# "services", no policy that keeps services from starting (the caller
# brings its own).
make_root() {
  local root=$1 services=${2:-}
  mmdebstrap --variant=apt --quiet "${aptopts[@]}" bookworm "$root" "${debian_sources[@]}"
  mount_in "$root/proc" -t proc proc
  mount_in "$root/sys" -t sysfs sysfs
  mount_in "$root/dev" --rbind /dev
  mount --make-rslave "$root/dev"
  mount_in "$root/tmp" -t tmpfs -o mode=1777,size=4g tmpfs
  # Packages fetched inside are kept in this machine's cache, and found there
  # next time; apt checks each against the signed lists as usual.
  mount_in "$root/var/cache/apt/archives" --bind /var/cache/apt/archives
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  # No service starts inside while packages install (the database servers'
  # own scripts would start them): the tests start their own, throwaway.
  if [ -z "$services" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
  fi
}

if [ -n "${FRESH_DEBS:-}" ]; then
  FRESH_DEBS=$(realpath "$FRESH_DEBS")
  compgen -G "$FRESH_DEBS/*.deb" >/dev/null || { echo "check-fresh.sh: no .deb file in $FRESH_DEBS" >&2; exit 1; }
fi

echo "== pristine Debian 12 root in $CHROOT"
t0=$(seconds)
make_root "$CHROOT"
t_root=$(($(seconds) - t0))
show_time "root made" "$t_root"

# A clean clone of HEAD (what is committed, nothing of this working tree),
# and shared/ beside it where this checkout has one.
mkdir -p "$CHROOT/work"
git clone --quiet --no-hardlinks "$ROOT" "$CHROOT/work/tarquel"
git -C "$CHROOT/work/tarquel" checkout --quiet --detach "$(git -C "$ROOT" rev-parse HEAD)"
[ -d "$ROOT/../shared" ] && cp -r "$ROOT/../shared" "$CHROOT/work/shared"

inside() { # inside COMMAND: runs it in the clone as root, with a plain environment
  chroot "$CHROOT" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /work/tarquel && $1"
}

status=0
echo "== README: bash scripts/demo.sh"
t0=$(seconds)
inside "bash scripts/demo.sh" || status=1
t_demo=$(($(seconds) - t0))

echo "== README: bash scripts/test.sh"
t0=$(seconds)
inside "bash scripts/test.sh" || status=1
t_test=$(($(seconds) - t0))

if [ -n "${FRESH_AFTER:-}" ] && [ "$status" -eq 0 ]; then
  echo "== $FRESH_AFTER"
  inside "$FRESH_AFTER" || status=1
fi

if [ -n "${FRESH_DEBS:-}" ]; then
  echo "== the Debian packages in a second pristine root"
  t0=$(seconds)
  make_root "$WORK/root-debs" services   # check-debs-in-root.sh keeps services down itself
  bash "$ROOT/scripts/check-debs-in-root.sh" "$WORK/root-debs" "$FRESH_DEBS" || status=1
  t_debs=$(($(seconds) - t0))
fi

echo "== times on the pristine root"
show_time "root made" "$t_root"
show_time "bash scripts/demo.sh" "$t_demo"
show_time "bash scripts/test.sh" "$t_test"
[ -n "${FRESH_DEBS:-}" ] && show_time "Debian packages installed, used and purged" "$t_debs"
[ "$status" -eq 0 ] && echo "check-fresh.sh: both README commands passed" || echo "check-fresh.sh: FAILED" >&2
exit "$status"
