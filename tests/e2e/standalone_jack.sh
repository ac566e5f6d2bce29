#!/usr/bin/env bash
# The standalone app with a JACK server running (JACK's dummy backend, as a
# Linux desktop runs JACK or PipeWire's JACK): told to use JACK, as a user picks
# it in the audio settings, it joins the server as client "Ostrel" with its
# inputs and outputs, and keeps JACK as its device type when it quits.
set -euo pipefail

app="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/Standalone/Ostrel"
[ -x "$app" ] || { echo "no standalone app at $app"; exit 1; }

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack-server.sh"

cleanup()
{
    stop_jack_server
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_jack_server

# The audio settings the app keeps once a user has picked JACK in its audio
# settings: the type and the device, the server's "system" ports.
settings="$XDG_CONFIG_HOME/Ostrel.settings"
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
XML

cat > "$work/session.sh" <<'INNER'
set -u
"$APP" > "$WORK/app.log" 2>&1 &
pid=$!
ports=""
for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    ports="$(jack_lsp 2>/dev/null | grep '^Ostrel:' || true)"
    [ "$(printf '%s\n' "$ports" | grep -c . || true)" -ge 4 ] && break
    sleep 0.5
done
printf '%s\n' "$ports" > "$WORK/ports.txt"
jack_lsp -c 2>/dev/null > "$WORK/connections.txt" || true
# Quit as Ctrl-C does, which saves the settings.
kill -INT "$pid" 2>/dev/null
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && { echo "the app did not quit"; kill -9 "$pid"; exit 1; }
wait "$pid" || { echo "the app exited with $?"; cat "$WORK/app.log"; exit 1; }
INNER

APP="$app" WORK="$work" xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/session.sh" 4>&-

echo "JACK ports of the app:"; cat "$work/ports.txt"
[ "$(grep -c '^Ostrel:' "$work/ports.txt" || true)" -ge 4 ] \
    || { cat "$work/app.log"; echo "the app did not join the JACK server with two inputs and two outputs"; exit 1; }
grep -q 'deviceType="JACK"' "$settings" || { cat "$settings"; echo "the app did not keep JACK as its device type"; exit 1; }
echo "standalone app: JACK offered and used with a JACK server running"
