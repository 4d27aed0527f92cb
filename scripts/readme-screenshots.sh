#!/usr/bin/env bash
# Refreshes the README's screenshots from the running program under Xvfb:
#
#   scripts/readme-screenshots.sh [BUILD_DIR]     default: build/release
#
# Writes resources/screenshots/*.png. Each run starts from an empty HOME,
# lets the program create its database, fills in a few sample profiles and
# starts it again: the profiles window in its folder view, then an SSH tab
# (against an sshd of its own on 127.0.0.1) with its events panel open. An
# RDP tab is not shown: RDP profiles do not connect in this tree yet.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/loopback-sshd.sh
. "$here/scripts/loopback-sshd.sh"
tree=${1:-$here/build/release}
program=$tree/src/app/quorvel
out=$here/resources/screenshots

fail() { printf 'readme-screenshots: %s\n' "$*" >&2; exit 1; }
[ -x "$program" ] || fail "no program at $program: run 'make' first"
for tool in Xvfb xdotool import sqlite3 ssh-keygen /usr/sbin/sshd; do
    command -v "$tool" >/dev/null || fail "$tool missing (scripts/bootstrap-deps.sh installs it)"
done

home=$(mktemp -d)
xvfb_pid=""
app_pid=""
sshd_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || fail "Xvfb did not start: $(cat "$home/xvfb.log")"
export DISPLAY=":$(tr -dc 0-9 <"$home/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8

window=""
start_program() {
    "$program" >>"$home/quorvel.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || fail "quorvel exited: $(cat "$home/quorvel.log")"
        sleep 0.2
    done
    [ -n "$window" ] || fail "no Quorvel window within 20 s"
    sleep 1 # the first frame
}
stop_program() {
    kill "$app_pid" && wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# First start creates the database with the program's own schema.
start_program
stop_program
db=$XDG_DATA_HOME/Talvenor/Quorvel/quorvel_profiles.sqlite
[ -f "$db" ] || fail "the program created no database at $db"
sqlite3 "$db" <<'SQL'
INSERT INTO profile_folders(path) VALUES ('Production'), ('Production/Web'), ('Production/Database'), ('Office'), ('Lab');
INSERT INTO profiles(name, host, port, username, domain, folder_path, protocol, tags) VALUES
  ('web-01', 'web01.example.net', 22, 'deploy', '', 'Production/Web', 'SSH', 'linux,web'),
  ('web-02', 'web02.example.net', 22, 'deploy', '', 'Production/Web', 'SSH', 'linux,web'),
  ('db-primary', 'db1.example.net', 2222, 'postgres', '', 'Production/Database', 'SSH', 'linux,db'),
  ('Reception PC', 'reception.corp.example', 3389, 'frontdesk', 'CORP', 'Office', 'RDP', 'windows'),
  ('Build server', 'build.corp.example', 3389, 'builder', 'CORP', 'Office', 'RDP', 'windows,ci'),
  ('KVM console', 'kvm.lab.example', 5900, '', '', 'Lab', 'VNC', 'lab'),
  ('Home router', 'router.home.example', 22, 'admin', '', '', 'SSH', 'network');
SQL
mkdir -p "$XDG_CONFIG_HOME/Talvenor"
printf '[profiles]\nviewMode=Folders\n' >"$XDG_CONFIG_HOME/Talvenor/Quorvel.conf"

mkdir -p "$out"
start_program
# Select the first row and expand everything below it (the tree's "*" key).
xdotool mousemove --window "$window" 60 110 click 1 key --window "$window" asterisk
sleep 0.5
import -window "$window" "$out/profiles-folders.png"
stop_program
echo "wrote $out/profiles-folders.png"

# --- An SSH tab: ls --color in a sample folder, the events panel open ----------
# An sshd of its own on 127.0.0.1 with a key log-in to the account running
# this script (root too, by key only), and a forced command that gives a
# fixed prompt in a sample folder, so the shot shows nothing of this machine.
sshd_dir=$home/sshd
demo=$home/demo
mkdir -p "$sshd_dir" "$HOME/.ssh" "$demo/src" "$demo/docs" "$demo/build"
chmod 700 "$HOME/.ssh"
ssh-keygen -q -t ed25519 -N '' -C quorvel-screenshots -f "$sshd_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -C quorvel-screenshots -f "$HOME/.ssh/id_ed25519"
cp "$HOME/.ssh/id_ed25519.pub" "$sshd_dir/authorized_keys"
printf '#!/bin/sh\necho deploying\n' >"$demo/deploy.sh" && chmod 755 "$demo/deploy.sh"
printf 'Sample files for the screenshot.\n' >"$demo/README.md"
head -c 2048 /dev/zero >"$demo/backup.tar.gz"
head -c 1024 /dev/zero >"$demo/diagram.png"
ln -s README.md "$demo/LATEST"
ln -s missing-target "$demo/old-link"
cat >"$demo/.prompt" <<'EOF'
eval "$(dircolors -b)"
PS1='demo@quorvel:~/demo$ '
EOF
write_sshd_config() {
    cat >"$sshd_dir/sshd_config" <<EOF
Port $1
ListenAddress 127.0.0.1
HostKey $sshd_dir/host_key
PidFile none
AuthorizedKeysFile $sshd_dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
PrintMotd no
PrintLastLog no
UseDNS no
ForceCommand cd $demo && exec /bin/bash --noprofile --rcfile $demo/.prompt -i
EOF
}
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd # sshd's privilege separation folder
start_loopback_sshd "$home/sshd.log" write_sshd_config /usr/sbin/sshd -D -e -f "$sshd_dir/sshd_config" ||
    fail "sshd did not start: $(cat "$home/sshd.log")"
known_host_line "$sshd_port" "$sshd_dir/host_key.pub" >"$HOME/.ssh/known_hosts"
# ssh finds ~ through the account, not $HOME: an ssh first on PATH reads a
# configuration of this run only, never the account's own ~/.ssh.
mkdir -p "$home/bin"
cat >"$home/ssh_config" <<EOF
UserKnownHostsFile $HOME/.ssh/known_hosts
GlobalKnownHostsFile /dev/null
IdentitiesOnly yes
IdentityAgent none
UpdateHostKeys no
EOF
printf '#!/bin/sh\nexec /usr/bin/ssh -F "%s" "$@"\n' "$home/ssh_config" >"$home/bin/ssh"
chmod 755 "$home/bin/ssh"
export PATH=$home/bin:$PATH
sqlite3 "$db" "INSERT INTO profiles(name, host, port, username, folder_path, protocol, auth_mode, private_key_path,
    known_hosts_policy, tags) VALUES ('demo-box', '127.0.0.1', $sshd_port, '$(id -un)', '', 'SSH', 'Private Key',
    '$HOME/.ssh/id_ed25519', 'Strict', 'linux');"
printf '[session]\neventsPanelExpanded=true\n' >>"$XDG_CONFIG_HOME/Talvenor/Quorvel.conf"

start_program
# Its name in the search field leaves one row, which a double click opens
# (no window manager, so the window has no frame).
xdotool mousemove --window "$window" 250 64 click 1
xdotool type --delay 20 demo-box
sleep 0.5
xdotool mousemove --window "$window" 300 109 click --repeat 2 --delay 80 1
for _ in $(seq 75); do
    grep -q 'Accepted publickey' "$home/sshd.log" && break
    sleep 0.2
done
grep -q 'Accepted publickey' "$home/sshd.log" || fail "the SSH tab did not log in: $(cat "$home/sshd.log")"
sleep 1.5 # the prompt
# A click into the terminal gives it the keyboard.
xdotool mousemove --window "$window" 500 200 click 1
xdotool type --delay 30 'ls --color'
xdotool key Return
sleep 1
import -window "$window" "$out/ssh-tab.png"
stop_program
echo "wrote $out/ssh-tab.png"
