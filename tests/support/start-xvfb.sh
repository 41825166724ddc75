#!/usr/bin/env bash
# start-xvfb.sh [XVFB_ARGUMENT...]: starts an Xvfb on a display that it picks itself,
# prints the display's number once the server has run for a second, and stays until
# the server ends; ended itself, it ends the server. The tests' one way to start an X
# server of their own.
#
# Xvfb can pick a display whose socket a crashed server left behind and exit at once
# ("server already running"); a server that exits within its first second is simply
# started again, up to `starts` times. One that names no display within
# `announce_seconds` is stuck, and another would be as stuck.
set -u
starts=5
announce_seconds=30

dir="$(mktemp -d)" || exit 1
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf -- "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
for ((start = 1; start <= starts; ++start)); do
    rm -f "$dir/display" && mkfifo "$dir/display" || exit 1
    Xvfb -displayfd 3 "$@" 3>"$dir/display" &
    server=$!
    number=
    read -r -t "$announce_seconds" number <"$dir/display"
    if [ $? -gt 128 ]; then
        echo "start-xvfb.sh: Xvfb named no display within $announce_seconds s" >&2
        exit 1
    fi
    if [ -n "$number" ]; then
        sleep 1
        if kill -0 "$server" 2>/dev/null; then
            echo "$number"
            wait "$server"
            exit
        fi
    fi
    wait "$server"
    server=
done
echo "start-xvfb.sh: Xvfb exited at once in each of $starts starts" >&2
exit 1
