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
#    screenshot into $QUORVEL_SHOTS (default: install-test-shots/ in the current folder);
# 4. start an sshd inside the root on 127.0.0.1 (openssh-server is installed
#    after the package, so it cannot make up for a missing Depends), store an
#    SSH profile to it in the database the program created, start quorvel
#    again, open the profile with a double click, type a command into the session
#    and take a second screenshot, of the remote prompt.
#
# Environment: QUORVEL_INSTALL_ROOT (default /var/tmp/quorvel-install-test),
# QUORVEL_SHOTS, KEEP_ROOT=1 to keep the root for inspection.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/loopback-sshd.sh
. "$here/scripts/loopback-sshd.sh"
root=${QUORVEL_INSTALL_ROOT:-/var/tmp/quorvel-install-test}
shots=${QUORVEL_SHOTS:-$PWD/install-test-shots}
debs=$(cd "$here" && ls build/release/package/quorvel_*.deb 2>/dev/null | head -n 1 || true)
deb=${1:-${debs:+$here/$debs}}
started=$(date +%s)

say() { printf '==> [%3ss] %s\n' "$(($(date +%s) - started))" "$*"; }
display_number=""
# A failure after the display is up leaves a screenshot of what was shown.
fail() {
    printf 'install-test: %s\n' "$*" >&2
    [ -z "$display_number" ] || DISPLAY=":$display_number" import -window root "$shots/install-test-failed.png" 2>/dev/null || true
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
[ -n "$deb" ] && [ -f "$deb" ] || fail "no package: run 'make package' first or name the .deb"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
case "$root" in "$here"/*) fail "the root must lie outside the checkout" ;; esac
for tool in debootstrap Xvfb xdotool xprop import sqlite3; do
    command -v "$tool" >/dev/null || fail "$tool missing (apt-get install debootstrap xvfb xdotool x11-utils imagemagick sqlite3)"
done


mounted_below() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts | sort -r; }
xvfb_pid=""
app_pid=""
sshd_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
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

x() { DISPLAY=":$display_number" "$@"; }
tester_home=/home/tester
db="$root$tester_home/.local/share/Talvenor/Quorvel/quorvel_profiles.sqlite"

start_quorvel() {
    chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=$tester_home USER=tester \
        DISPLAY=":$display_number" XDG_RUNTIME_DIR="/run/user/$uid" LANG=C.UTF-8 \
        /usr/bin/quorvel >>"$shots/install-test-quorvel.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(x xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "quorvel exited; see $shots/install-test-quorvel.log"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled Quorvel within 20 s; see $shots/install-test-quorvel.log"
    sleep 1 # let the first frame paint
}
stop_quorvel() {
    kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

say "starting quorvel as user tester with an empty HOME"
: >"$shots/install-test-quorvel.log"
start_quorvel
say "window $window: $(x xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')"
say "$(x xprop -id "$window" WM_CLASS)"
stamp=$(date +%Y%m%d-%H%M%S)
shot="$shots/install-test-$stamp.png"
x import -window root "$shot"
say "screenshot: $shot"
[ -s "$db" ] || fail "quorvel created no profile database in the fresh HOME"
say "profile database created in the fresh HOME"
stop_quorvel

# --- 4. an SSH session to an sshd inside the root -----------------------------
# No service may start from a package's scripts inside the root: the sshd
# below is the only one, on loopback.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
say "apt-get install openssh-server (the peer, not a Depends)"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends openssh-server \
    >>"$shots/install-test-apt.log" 2>&1 || fail "openssh-server did not install; see $shots/install-test-apt.log"
sshd_dir=/etc/quorvel-install-test
mkdir -p "$root$sshd_dir" "$root/run/sshd"
chroot "$root" ssh-keygen -q -t ed25519 -N '' -C quorvel-install-test -f "$sshd_dir/host_key"
# A key log-in: passwords are never stored, so nothing would answer a
# password prompt. "*" unlocks the account for sshd without giving it a password.
chroot "$root" usermod -p '*' tester
chroot --userspec=tester:tester "$root" sh -c \
    "mkdir -p -m 700 $tester_home/.ssh && ssh-keygen -q -t ed25519 -N '' -f $tester_home/.ssh/id_ed25519 &&
     cp $tester_home/.ssh/id_ed25519.pub $tester_home/.ssh/authorized_keys"

write_sshd_config() {
    cat >"$root$sshd_dir/sshd_config" <<EOF
Port $1
ListenAddress 127.0.0.1
HostKey $sshd_dir/host_key
PidFile none
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
PrintMotd no
PrintLastLog no
UseDNS no
LogLevel INFO
EOF
}
start_loopback_sshd "$shots/install-test-sshd.log" write_sshd_config \
    chroot "$root" /usr/sbin/sshd -D -e -f "$sshd_dir/sshd_config" ||
    fail "sshd did not start; see $shots/install-test-sshd.log"
say "sshd on 127.0.0.1:$sshd_port inside the root"
# The server's key is known beforehand, so the Strict policy connects without a question.
known_host_line "$sshd_port" "$root$sshd_dir/host_key.pub" >"$root$tester_home/.ssh/known_hosts"
chroot "$root" chown tester:tester "$tester_home/.ssh/known_hosts"

sqlite3 "$db" "INSERT INTO profiles(name, host, port, username, protocol, auth_mode, private_key_path, known_hosts_policy)
    VALUES ('local sshd', '127.0.0.1', $sshd_port, 'tester', 'SSH', 'Private Key', '$tester_home/.ssh/id_ed25519', 'Strict');" ||
    fail "could not store the SSH profile in $db"
say "stored SSH profile 'local sshd': tester@127.0.0.1:$sshd_port, key log-in"

start_quorvel
# A double click on the list's only row opens it (the window has no frame
# on a display without a window manager, so these are screen pixels too).
x xdotool mousemove --window "$window" 86 109 click --repeat 2 --delay 80 1
for _ in $(seq 100); do
    grep -q 'Accepted publickey for tester' "$shots/install-test-sshd.log" && break
    sleep 0.2
done
grep -q 'Accepted publickey for tester' "$shots/install-test-sshd.log" ||
    fail "no SSH log-in reached the sshd within 20 s; see $shots/install-test-sshd.log and install-test-quorvel.log"
say "sshd: $(grep -m1 -o 'Accepted publickey for tester from [^ ]* port [0-9]*' "$shots/install-test-sshd.log")"
# Typed into the session tab's terminal: proof that keys reach the remote
# shell, and something to see on the screenshot.
marker=$tester_home/reached-through-quorvel
rm -f "$root$marker"
sleep 2 # the remote shell's first prompt
# A click into the terminal gives it the keyboard.
x xdotool mousemove --window "$window" 500 300 click 1
x xdotool type --delay 30 'echo $((6 * 7)) > ~/reached-through-quorvel; ls --color=auto /'
x xdotool key Return
for _ in $(seq 50); do
    [ -s "$root$marker" ] && break
    sleep 0.2
done
[ "$(cat "$root$marker" 2>/dev/null)" = 42 ] ||
    fail "the command typed into the SSH tab did not run on the remote side"
say "the command typed into the SSH tab ran in the remote shell"
sleep 1
shot="$shots/install-test-$stamp-ssh.png"
x import -window root "$shot"
say "screenshot: $shot"
stop_quorvel

say "package $(basename "$deb"): $(stat -c %s "$deb") bytes"
say "done in $(($(date +%s) - started)) s"
