#!/usr/bin/env bash
# Starts the built standalone app under Xvfb with no audio hardware, waits for its
# window "Ostrel", takes a screenshot, asks it to quit (SIGINT is JUCE's quit
# request) and checks that it exits cleanly and that its settings file and the
# PROM cache are two separate files. A second start, on a settings file whose
# saved state is damaged, must still open the window, keep a copy of the damaged
# file and save a readable state on the way out.
set -euo pipefail

app="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/Standalone/Ostrel"
[ -x "$app" ] || { echo "no standalone app at $app"; exit 1; }

lib="$(cd "$(dirname "${BASH_SOURCE[0]}")/lib" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

cat > "$work/session.sh" <<'INNER'
set -u
source "$LIB/app-window.sh"
open_app_window
# Press the panel's ECHO key through the real window. The editor (1003 x 561,
# panel scale 0.85) sits at the bottom of the window inside a 3-pixel border;
# the key's centre is at (741, 418) on the 1180 x 660 panel.
[ "$CLICK" = 1 ] && xdotool mousemove $((X + 3 + 630)) $((Y + HEIGHT - 3 - 561 + 355)) click 1
sleep 1
[ "$CLICK" = 1 ] && { /usr/bin/import -window root "$WORK/screen.png" 2>/dev/null || true; }
# Close it the way a user does: the close button at the right end of the title bar.
xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1 || true
for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
# Ctrl-C is the fallback (JUCE quits on SIGINT).
kill -0 "$pid" 2>/dev/null && { echo "close button did not quit; sending SIGINT"; kill -INT "$pid"; }
for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit"; kill -9 "$pid"; exit 1
fi
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || { echo "the app exited with $rc"; cat "$WORK/app.log"; exit 1; }
INNER

CLICK=1 APP="$app" WORK="$work" LIB="$lib" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh"

settings="$XDG_CONFIG_HOME/Ostrel.settings"
cache="$XDG_CONFIG_HOME/Ostrel/Ostrel.settings"
[ -f "$settings" ] || { echo "no settings file at $settings"; exit 1; }
grep -q 'filterState' "$settings" || { echo "the settings file holds no saved state"; exit 1; }
[ -f "$cache" ] || { echo "no PROM cache file at $cache"; exit 1; }
[ -s "$work/screen.png" ] || { echo "no screenshot"; exit 1; }

# The click reached the parameter: the saved state has Echo on (it defaults to off).
tool="$OSTREL_BUILD_DIR/ostrel_artefacts/Release/ostrel"
"$tool" state show "$settings" > "$work/state.txt"
grep -E '^ *Echo +/Ostrel/Mode/Echo +On$' "$work/state.txt" > /dev/null || { echo "the ECHO key click did not reach the saved state"; grep -E 'Echo|Delay' "$work/state.txt"; exit 1; }

# A saved state whose byte count is negative: JUCE's wrapper would fail on it at start.
sed -i 's/name="filterState" val="[^"]*"/name="filterState" val="-920.AAAA"/' "$settings"
grep -q 'val="-920.AAAA"' "$settings" || { echo "could not damage the settings file"; exit 1; }
CLICK=0 APP="$app" WORK="$work" LIB="$lib" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh"
grep -q 'is unreadable' "$work/app.log" || { echo "the app did not report the damaged state"; cat "$work/app.log"; exit 1; }
grep -q 'val="-920.AAAA"' "$settings.damaged" || { echo "no copy of the damaged settings file"; exit 1; }
"$tool" state show "$settings" > /dev/null || { echo "the state saved after a damaged one is unreadable"; exit 1; }

# A settings file nested 60,000 levels deep crashed the app at every start: it is
# moved aside with one line, and the app opens from its defaults.
python3 -c "print('<PROPERTIES>' + '<V>' * 60000 + '</V>' * 60000 + '</PROPERTIES>')" > "$settings"
CLICK=0 APP="$app" WORK="$work" LIB="$lib" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh"
grep -q 'is nested deeper than' "$work/app.log" || { echo "the app did not report the deep settings file"; cat "$work/app.log"; exit 1; }
[ "$(grep -c '^Ostrel: ' "$work/app.log")" = 1 ] || { echo "not one line about the settings file"; cat "$work/app.log"; exit 1; }
# The earlier damaged copy stays; this one goes beside it under the next number.
grep -q "val=\"-920.AAAA\"" "$settings.damaged" || { echo "the first damaged copy was replaced"; exit 1; }
grep -qF "it was moved to $settings.damaged.2;" "$work/app.log" || { echo "the deep file's copy is not named"; cat "$work/app.log"; exit 1; }
[ "$(wc -c < "$settings.damaged.2")" -gt 200000 ] || { echo "the deep settings file was not kept"; exit 1; }
"$tool" state show "$settings" > /dev/null || { echo "the state saved after a deep settings file is unreadable"; exit 1; }

if [ -n "${OSTREL_SCREENSHOT_OUT:-}" ]; then cp "$work/screen.png" "$OSTREL_SCREENSHOT_OUT"; fi
echo "standalone app: window shown, ECHO pressed, clean exit with Echo saved; settings and PROM cache in separate files; a damaged saved state and a deep settings file set aside"
