# shellcheck shell=bash disable=SC2034  # sshd_pid and sshd_port are for the caller
# Sourced by the scripts that show the program against an sshd of their own
# on 127.0.0.1 (install-test.sh, readme-screenshots.sh).

# start_loopback_sshd LOG WRITE_CONFIG SSHD_COMMAND...
#   Picks a port, calls WRITE_CONFIG PORT to write the sshd_config that
#   SSHD_COMMAND reads, starts it in the background and waits until it
#   listens; a port that is taken (sshd exits) is retried with another. Sets
#   sshd_pid and sshd_port; returns 1 if sshd never listened (see LOG).
start_loopback_sshd() {
    local log=$1 write_config=$2 port
    shift 2
    for _ in 1 2 3; do
        port=$((20000 + RANDOM % 40000))
        "$write_config" "$port"
        "$@" >"$log" 2>&1 &
        sshd_pid=$!
        for _ in $(seq 50); do
            if grep -q "Server listening on 127.0.0.1 port $port" "$log"; then
                sshd_port=$port
                return 0
            fi
            kill -0 "$sshd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
        sshd_pid=""
    done
    return 1
}

# known_host_line PORT HOST_KEY_PUB: the known_hosts line for that server.
known_host_line() {
    printf '[127.0.0.1]:%s %s\n' "$1" "$(cut -d' ' -f1,2 "$2")"
}
