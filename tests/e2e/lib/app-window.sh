# The standalone app in a real window, for the end-to-end tests whose session
# script runs under xvfb-run: source this there (with APP and WORK set) and call
# open_app_window. It starts the app with its log in $WORK/app.log, waits up to a
# minute for the window "Ostrel" to show, lets it settle, and sets pid, win and
# the window's geometry (X, Y, WIDTH, HEIGHT); it ends the session when no
# window comes.
open_app_window()
{
    "$APP" > "$WORK/app.log" 2>&1 &
    pid=$!
    win=""
    for _ in $(seq 1 120); do
        kill -0 "$pid" 2>/dev/null || break
        win="$(xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null | head -n 1 || true)"
        [ -n "$win" ] && break
        sleep 0.5
    done
    if [ -z "$win" ]; then
        echo "the window never appeared"
        cat "$WORK/app.log"
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$win")"
}
