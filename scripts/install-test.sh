#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root and starts it there.
# Run by hand as root (debootstrap and chroot need it), not by CI:
#
#   scripts/install-test.sh [DEB]      default: build/release/package/quorvel_*.deb
#
# 1. debootstrap a minimal bookworm root outside the checkout, with the apt
#    sources of this machine;
# 2. apt-get install ./quorvel_*.deb inside it, so the package's Depends alone
#    must bring everything the program needs;
# 3. start quorvel as a fresh user with an empty HOME on an Xvfb display of the
#    host (its socket bound into the root), wait for the main window and take a
#    screenshot into $QUORVEL_SHOTS (default /work/wt/shots).
# SSH sessions have not landed in the program yet; connecting an SSH profile to
# a local sshd is left for when they do.
#
# Environment: QUORVEL_INSTALL_ROOT (default /var/tmp/quorvel-install-test),
# QUORVEL_SHOTS, KEEP_ROOT=1 to keep the root for inspection.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
root=${QUORVEL_INSTALL_ROOT:-/var/tmp/quorvel-install-test}
shots=${QUORVEL_SHOTS:-/work/wt/shots}
debs=$(cd "$here" && ls build/release/package/quorvel_*.deb 2>/dev/null | head -n 1 || true)
deb=${1:-${debs:+$here/$debs}}
started=$(date +%s)

say() { printf '==> [%3ss] %s\n' "$(($(date +%s) - started))" "$*"; }
fail() { printf 'install-test: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
[ -n "$deb" ] && [ -f "$deb" ] || fail "no package: run 'make package' first or name the .deb"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
case "$root" in "$here"/*) fail "the root must lie outside the checkout" ;; esac
for tool in debootstrap Xvfb xdotool xprop import; do
    command -v "$tool" >/dev/null || fail "$tool missing (apt-get install debootstrap xvfb xdotool x11-utils imagemagick)"
done


mounted_below() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r; }
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    for m in $(mounted_below); do umount -l "$m" || true; done
    if [ "${KEEP_ROOT:-0}" != 1 ] && [ -z "$(mounted_below)" ] && [ -e "$root/.quorvel-install-test" ]; then
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

# --- 1. a clean root -----------------------------------------------------------
[ -z "$(mounted_below)" ] || fail "something is still mounted below $root; unmount it first"
# Only a root this script made (it leaves a marker) is ever removed.
if [ -e "$root" ]; then
    [ -e "$root/.quorvel-install-test" ] || fail "$root exists and was not made by this script; remove it or pick another QUORVEL_INSTALL_ROOT"
    rm -rf --one-file-system "$root"
fi
mkdir -p "$root" "$shots"
touch "$root/.quorvel-install-test"
uri=$("$here/scripts/archive-uri.sh")
[ -n "$uri" ] || fail "no Debian archive URI in this machine's apt sources"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-install-test/debs
mkdir -p "$cache"
say "debootstrap bookworm (minbase) into $root"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$uri" >"$shots/install-test-debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see $shots/install-test-debootstrap.log"
# The same sources as this machine (updates and security included).
rm -f "$root/etc/apt/sources.list"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
[ -d /etc/apt/sources.list.d ] && cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# --- 2. the package ------------------------------------------------------------
cp "$deb" "$root/tmp/"
say "apt-get install ./$(basename "$deb")"
chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get update -qq && cd /tmp && apt-get install -y -q ./$(basename "$deb")" >"$shots/install-test-apt.log" 2>&1 ||
    fail "apt-get install failed; see $shots/install-test-apt.log"
grep -E '^(Need to get|After this operation)' "$shots/install-test-apt.log" || true
say "installed: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}, Installed-Size ${Installed-Size} KiB' quorvel)"
missing=$(chroot "$root" ldd /usr/bin/quorvel | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found in the clean root: $missing"
if [ -d "$root/usr/lib/quorvel" ]; then
    say "private libraries: $(cd "$root/usr/lib/quorvel" && ls | tr '\n' ' ')"
fi
say "quorvel --version: $(chroot "$root" env -i PATH=/usr/bin:/bin quorvel --version)"

# --- 3. start it on a display ----------------------------------------------------
# Xvfb picks a free display itself and writes its number to fd 3.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" >"$shots/install-test-xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
display_number=$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"
[ -n "$display_number" ] || fail "Xvfb did not start; see $shots/install-test-xvfb.log"
say "Xvfb on :$display_number"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
chroot "$root" useradd --create-home --shell /bin/bash tester
uid=$(chroot "$root" id -u tester)
mkdir -p "$root/run/user/$uid" && chroot "$root" chown tester:tester "/run/user/$uid" && chmod 700 "$root/run/user/$uid"

say "starting quorvel as user tester with an empty HOME"
chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
    DISPLAY=":$display_number" XDG_RUNTIME_DIR="/run/user/$uid" LANG=C.UTF-8 \
    /usr/bin/quorvel >"$shots/install-test-quorvel.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
    window=$(DISPLAY=":$display_number" xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "quorvel exited; see $shots/install-test-quorvel.log"
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled Quorvel within 20 s; see $shots/install-test-quorvel.log"
sleep 1 # let the first frame paint
say "window $window: $(DISPLAY=":$display_number" xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')"
say "$(DISPLAY=":$display_number" xprop -id "$window" WM_CLASS)"
shot="$shots/install-test-$(date +%Y%m%d-%H%M%S).png"
DISPLAY=":$display_number" import -window root "$shot"
say "screenshot: $shot"
if [ -s "$root/home/tester/.local/share/Talvenor/Quorvel/quorvel_profiles.sqlite" ]; then
    say "profile database created in the fresh HOME"
fi

say "package $(basename "$deb"): $(stat -c %s "$deb") bytes"
say "done in $(($(date +%s) - started)) s"
