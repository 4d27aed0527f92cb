#!/usr/bin/env bash
# Refreshes the README's screenshots from the running program under Xvfb:
#
#   scripts/readme-screenshots.sh [BUILD_DIR]     default: build/release
#
# Writes resources/screenshots/*.png. Each run starts from an empty HOME,
# lets the program create its database, fills in a few sample profiles and
# starts it again. Only the profiles window exists to be shown so far; shots
# of an SSH tab, an RDP tab and the event log belong here once those land.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:-$here/build/release}
program=$tree/src/app/quorvel
out=$here/resources/screenshots

fail() { printf 'readme-screenshots: %s\n' "$*" >&2; exit 1; }
[ -x "$program" ] || fail "no program at $program: run 'make' first"
for tool in Xvfb xdotool import sqlite3; do
    command -v "$tool" >/dev/null || fail "$tool missing (scripts/bootstrap-deps.sh installs it)"
done

home=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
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
