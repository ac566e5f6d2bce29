# A JACK server on the dummy backend for an end-to-end test, shared with
# lv2_in_jalv.sh's rules: one fixed server name and one run at a time (a lock
# in TMPDIR), because JACK keeps a shared registry of eight server slots and a
# server that dies without leaving keeps its slot; a later server of the same
# name reclaims it, servers of other names cannot. With no JACK server running
# at all, every slot is stale and the registry is dropped.
# Source it after setting `work`; call start_jack_server, and stop_jack_server
# on the way out (after the test's clients have left). The lock is file
# descriptor 4: start every other program with `4>&-`, so that none that
# outlives a killed test (an X server, say) keeps the lock from later runs.

jack_server="ostrel-e2e"
jack_pid=""
export JACK_DEFAULT_SERVER="$jack_server" JACK_NO_AUDIO_RESERVATION=1

start_jack_server()
{
    exec 4> "${TMPDIR:-/tmp}/ostrel-e2e-jack-$(id -u).lock"
    flock -w 300 4 || { echo "another run kept the JACK test server for five minutes"; return 1; }

    if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
        rm -f /dev/shm/jack-shm-registry /dev/shm/jack_ostrel-e2e* /dev/shm/jack_sem.*_ostrel-e2e* 2>/dev/null || true
    fi

    jackd --no-realtime -n "$jack_server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 4>&- &
    jack_pid=$!
    for _ in $(seq 1 40); do
        jack_lsp > /dev/null 2>&1 && return 0
        sleep 0.25
    done
    echo "JACK did not start"; cat "$work/jackd.log"
    return 1
}

# Ends the server, waiting up to ten seconds before killing it outright.
stop_jack_server()
{
    [ -n "$jack_pid" ] || return 0
    kill "$jack_pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do kill -0 "$jack_pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$jack_pid" 2>/dev/null || true
}
