#!/usr/bin/env bash
# The standalone app under Xvfb, driven through its real window: the mouse
# resting on the FEEDBACK knob brings up its tip, and the PRESETS menu in the
# header strip opens and, with the keyboard's Down and Return, loads its first
# preset (Slapback), which the saved state must show on the way out.
set -euo pipefail

app="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/Standalone/Ostrel"
tool="$OSTREL_BUILD_DIR/ostrel_artefacts/Release/ostrel"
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
# A point of the 1180 x 660 panel on the screen: the editor (1003 x 561, scale
# 0.85) sits at the bottom of the window inside a 3-pixel border.
at() { echo $((X + 3 + $1 * 85 / 100)) $((Y + HEIGHT - 3 - 561 + $2 * 85 / 100)); }

# Resting on the brushed panel (no control there): no tip.
xdotool mousemove $(at 600 650)
sleep 1.5
/usr/bin/import -window root "$WORK/rest.png"
# Resting on the FEEDBACK knob: its tip.
xdotool mousemove $(at 866 560)
sleep 1.5
/usr/bin/import -window root "$WORK/tip.png"

# PRESETS, then the first item by keyboard.
xdotool mousemove $(at 242 27) click 1
sleep 1
/usr/bin/import -window root "$WORK/menu.png"
xdotool key Down
sleep 0.3
xdotool key Return
sleep 1

xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1 || true
for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && kill -INT "$pid"
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && { echo "the app did not quit"; kill -9 "$pid"; exit 1; }
wait "$pid"
INNER

APP="$app" WORK="$work" LIB="$lib" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh"

# The tip: a block of the panel's ink with orange and light text appeared.
changed="$(/usr/bin/compare -metric AE "$work/rest.png" "$work/tip.png" null: 2>&1 || true)"
echo "pixels changed by the tip: $changed"
[ "${changed%%.*}" -gt 2000 ] || { echo "FAIL: no tip appeared over the FEEDBACK knob"; exit 1; }
orange="$(/usr/bin/convert "$work/tip.png" -fill black +opaque '#D67C30' -fill white -opaque '#D67C30' \
    -format '%[fx:int(mean*w*h)]' info:)"
[ "$orange" -gt 50 ] || { echo "FAIL: the tip has no orange heading ($orange pixels)"; exit 1; }

menu_changed="$(/usr/bin/compare -metric AE "$work/tip.png" "$work/menu.png" null: 2>&1 || true)"
[ "${menu_changed%%.*}" -gt 5000 ] || { echo "FAIL: the PRESETS menu did not open"; exit 1; }

settings="$XDG_CONFIG_HOME/Ostrel.settings"
"$tool" state show "$settings" > "$work/state.txt"
grep -E '^ *Tap 1 Time +/Ostrel/Tap1/Time +110' "$work/state.txt" > /dev/null \
    || { echo "FAIL: choosing Slapback in the menu did not reach the saved state"; grep 'Tap 1' "$work/state.txt"; exit 1; }
echo "PASS: tip on hover, PRESETS menu loads Slapback"
