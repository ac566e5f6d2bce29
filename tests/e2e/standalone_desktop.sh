#!/usr/bin/env bash
# The standalone app as a Linux desktop ends and drives it, under Xvfb:
#  - SIGTERM (logout, shutdown, kill) and SIGHUP (a closed terminal) quit it as
#    the close button does: a panel edit made just before is in the saved settings;
#  - Tab and Return after a click on the panel open nothing: the window's own
#    buttons (Options, Settings..., the title bar's) never take the keyboard
#    focus, which no one could see; nor does a click on Options leave it there;
#  - "Load a saved state..." in the options menu reads through the app's checked
#    reader: a FIFO (which JUCE's menu read until a writer came, with the window
#    frozen) gives an error at once; a settings file holding a state restores it;
#  - without a JACK server, the app's look for one prints nothing.
set -euo pipefail

app="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/Standalone/Ostrel"
tool="$OSTREL_BUILD_DIR/ostrel_artefacts/Release/ostrel"
[ -x "$app" ] || { echo "no standalone app at $app"; exit 1; }

lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/lib" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
settings="$XDG_CONFIG_HOME/Ostrel.settings"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One session: start the app, wait for its window, run the steps named in
# STEPS (functions below), then end it with the signal QUIT_WITH.
cat > "$work/session.sh" <<'INNER'
set -u
source "$LIB/app-window.sh"
open_app_window

# The names of the visible windows other than the app's own, one line.
others() { for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do xdotool getwindowname "$w"; done | grep -vx -e 'Ostrel' -e '' | sort | tr '\n' '|'; }
# Waits up to five seconds for a window of that name.
await() { for _ in $(seq 1 20); do xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1 && return 0; sleep 0.25; done; return 1; }
say() { echo "$*" >> "$WORK/found.txt"; }

# The panel's ECHO key (the editor, 1003 x 561 at scale 0.85, sits at the
# bottom of the window inside a 3-pixel border).
press_echo() { xdotool mousemove $((X + 3 + 630)) $((Y + HEIGHT - 3 - 561 + 355)) click 1; sleep 1; }

keys() {
    # A click on the panel's name plate, then Tab and Return, four times over.
    xdotool mousemove $((X + 300)) $((Y + 83)) click 1; sleep 0.5
    for i in 1 2 3 4; do
        xdotool key Tab; sleep 0.3; xdotool key Return; sleep 0.7
        [ -z "$(others)" ] || say "Tab and Return ($i) opened: $(others)"
        xdotool key Escape; sleep 0.3
    done
    # A click on Options opens its menu; once closed, Return must not reopen it.
    xdotool mousemove $((X + 30)) $((Y + 14)) click 1
    await menu && sleep 0.3
    [ "$(others)" = "menu|" ] || say "a click on Options showed: $(others)"
    xdotool key Escape; sleep 0.5
    xdotool key Return; sleep 0.7
    [ -z "$(others)" ] || say "Return after Options opened: $(others)"
}

# Options, "Load a saved state...", the file typed into JUCE's file dialog, Open.
load_state() {   # path
    xdotool mousemove $((X + 30)) $((Y + 14)) click 1
    await menu || { say "no options menu: $(others)"; return; }
    sleep 0.3
    xdotool mousemove $((X + 122)) $((Y + 76)) click 1
    await "Load a saved state" || { say "no file dialog: $(others)"; return; }
    local d; d="$(xdotool search --onlyvisible --name '^Load a saved state$' | head -n 1)"
    eval "$(xdotool getwindowgeometry --shell "$d" | sed 's/^/D/')"
    xdotool mousemove $((DX + DWIDTH / 2)) $((DY + DHEIGHT - 63)) click --repeat 3 1; sleep 0.3
    xdotool key ctrl+a; xdotool type --delay 10 "$1"; sleep 0.3; xdotool key Return; sleep 0.5
    xdotool mousemove $((DX + DWIDTH - 57)) $((DY + DHEIGHT - 25)) click 1; sleep 1
}

load_fifo() {
    load_state "$WORK/fifo/pipe.state"
    if await "Error whilst loading"; then
        say "fifo refused"
        # Its OK button, centred at the bottom.
        local a; a="$(xdotool search --onlyvisible --name '^Error whilst loading$' | head -n 1)"
        eval "$(xdotool getwindowgeometry --shell "$a" | sed 's/^/A/')"
        xdotool mousemove $((AX + AWIDTH / 2)) $((AY + AHEIGHT - 36)) click 1; sleep 0.5
        [ -z "$(others)" ] || say "the error stayed: $(others)"
    else
        say "no error for the FIFO: $(others)"
    fi
}

load_echo_on() {
    load_state "$WORK/states/echo-on.settings"
    sleep 1
    [ -z "$(others)" ] || say "loading a settings file showed: $(others)"
}

for step in $STEPS; do "$step"; done

kill -"$QUIT_WITH" "$pid"
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$pid" 2>/dev/null; then echo "the app did not quit on SIG$QUIT_WITH"; kill -9 "$pid"; exit 1; fi
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || { echo "the app exited with $rc on SIG$QUIT_WITH"; cat "$WORK/app.log"; exit 1; }
INNER

session() {   # signal steps...
    local signal="$1"; shift
    : > "$work/found.txt"
    QUIT_WITH="$signal" STEPS="$*" APP="$app" WORK="$work" LIB="$lib" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh" \
        || fail "session ending with SIG$signal"
}
echo_saved() { "$tool" state show "$settings" | grep -E '^ *Echo +/Ostrel/Mode/Echo ' | awk '{ print $NF }'; }

# ---------------------------------------------------------------- quitting on signals
session TERM press_echo
[ "$(echo_saved)" = On ] || fail "an edit before SIGTERM was not saved (Echo $(echo_saved))"
mkdir "$work/states"
cp "$settings" "$work/states/echo-on.settings"
session HUP press_echo
[ "$(echo_saved)" = Off ] || fail "an edit before SIGHUP was not saved (Echo $(echo_saved))"

# ---------------------------------------------------------------- keys and the state menu
# (In folders of their own: JUCE's file dialog keeps a file picked before in a folder.)
mkdir "$work/fifo"
mkfifo "$work/fifo/pipe.state"
session INT keys load_fifo load_echo_on
while read -r line; do [ "$line" = "fifo refused" ] || fail "$line"; done < "$work/found.txt"
grep -qx 'fifo refused' "$work/found.txt" || fail "a FIFO picked in \"Load a saved state...\" gave no error"
[ "$(echo_saved)" = On ] || fail "the state loaded from a settings file did not reach the app (Echo $(echo_saved))"
# No JACK server of the default name runs here: the app's search for one says nothing on stderr.
if grep -qi 'jack' "$work/app.log"; then fail "the app printed JACK's messages: $(grep -i jack "$work/app.log" | head -n 3)"; fi

if [ "$failures" -gt 0 ]; then
    echo "standalone_desktop: $failures failures"
    exit 1
fi
echo "standalone app: SIGTERM and SIGHUP save; Tab and Return open nothing; the state menu refuses a FIFO and loads a settings file"
