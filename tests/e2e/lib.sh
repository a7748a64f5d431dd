# Sourced by the end-to-end scripts: a work folder and the processes they
# start (add each to pids), removed and ended when the script exits; fail
# with the logs in the work folder; waiting for a condition.

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -e "$log" ] || continue
        echo "--- $log" >&2
        tail -n 20 "$log" >&2 || true
    done
    exit 1
}

# Waits up to 20 s for a line matching the extended pattern in a file.
wait_line() {
    for _ in $(seq 1 100); do
        grep -aEq "$2" "$1" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# Prints the id of the first visible window with exactly this title, waiting
# up to 20 s.
wait_window() {
    local id=""
    for _ in $(seq 1 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# Waits up to 20 s until no visible window has exactly this title.
wait_gone() {
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

# Retries a command for up to 10 s, until it succeeds.
eventually() {
    for _ in $(seq 1 50); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
