#!/usr/bin/env bash
# Installs the built products as a user does, into a temporary HOME, and uses
# them from there: the `ostrel` link in ~/.local/bin renders with the demo PROM
# set installed beside its real file; the VST3 in ~/.vst3 and the LV2 in ~/.lv2
# load in the JUCE host check, each on its own and with an empty PROM cache, so
# every one must find the demo set its bundle carries; the menu entry starts
# the installed app and shows the installed icon. Installing twice works, and
# uninstalling leaves nothing but the user's settings. Then a staged
# system-wide install (PREFIX=/usr DESTDIR=...) must put the plug-ins in the
# system folders and name the final paths, not the staging folder.
# The copying runs through `make install-files`, the step of `make install`
# that follows the build.
set -euo pipefail

src="$OSTREL_SOURCE_DIR"
build="$OSTREL_BUILD_DIR"
host="$build/ostrel_plugin_host_check_artefacts/Release/ostrel_plugin_host_check"
[ -x "$host" ] || { echo "no host check at $host"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset PREFIX DESTDIR VST3_DIR LV2_DIR MAKEFLAGS MFLAGS
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_make() { make --no-print-directory -C "$src" BUILD_DIR="$build" "$@"; }

# ---------------------------------------------------------------- per-user install
run_make install-files > "$work/install1.log"
run_make install-files > "$work/install.log"
cat "$work/install.log"

for path in .vst3/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so .vst3/Ostrel.vst3/OstrelDemoPROMs/IC72.bin \
            .lv2/Ostrel.lv2/manifest.ttl .lv2/Ostrel.lv2/dsp.ttl .lv2/Ostrel.lv2/libOstrel.so .lv2/Ostrel.lv2/OstrelDemoPROMs/IC72.bin \
            .local/lib/ostrel/Ostrel .local/lib/ostrel/ostrel .local/lib/ostrel/OstrelDemoPROMs/IC72.bin \
            .local/share/applications/org.ostrel.Ostrel.desktop \
            .local/share/icons/hicolor/scalable/apps/org.ostrel.Ostrel.svg \
            .local/share/doc/ostrel/VT323-OFL.txt .vst3/presets/Ostrel/Ostrel/Slapback.vstpreset \
            .vst3/presets/Ostrel/Ostrel/Concert\ Hall.vstpreset .lv2/Ostrel.lv2/presets.ttl; do
    [ -f "$HOME/$path" ] || fail "not installed: ~/$path"
done
[ -x "$HOME/.local/lib/ostrel/Ostrel" ] || fail "the installed app is not executable"
[ -L "$HOME/.local/bin/ostrel" ] && [ -x "$HOME/.local/bin/ostrel" ] || fail "~/.local/bin/ostrel is not a link to the tool"

# The tool through its link, from an unrelated folder and with no --proms: the
# demo set beside the real file must be found.
python3 -c '
import struct, wave
w = wave.open("'"$work"'/click.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(struct.pack("<h", 16000) + bytes(2 * 9599)); w.close()'
(cd "$work" && PATH="$HOME/.local/bin:$PATH" ostrel render click.wav rendered.wav > "$work/render.txt" 2> "$work/render.err") \
    || { cat "$work/render.err"; fail "the installed ostrel failed to render"; }
echo "installed ostrel: $(tail -1 "$work/render.txt")"
grep -q "^PROMs loaded" "$work/render.txt" || fail "the installed ostrel did not find the demo PROM set"

# The plug-ins, each with an empty PROM cache: what one finds at start-up may go
# into the cache, which must not help the other.
rm -rf "$XDG_CONFIG_HOME"
"$host" --vst3 "$HOME/.vst3/Ostrel.vst3" > "$work/vst3.txt" || { cat "$work/vst3.txt"; fail "the installed VST3 failed the host check"; }
tail -1 "$work/vst3.txt" | sed 's/^/installed VST3: /'
rm -rf "$XDG_CONFIG_HOME"
"$host" --lv2 "$HOME/.lv2" > "$work/lv2.txt" || { cat "$work/lv2.txt"; fail "the installed LV2 failed the host check"; }
tail -1 "$work/lv2.txt" | sed 's/^/installed LV2: /'
grep -q "PASS LV2: urn:ostrel:Ostrel in $HOME/.lv2" "$work/lv2.txt" || fail "the LV2 was not found in ~/.lv2"

# The menu entry: its command is the installed app, its icon the installed one.
desktop="$HOME/.local/share/applications/org.ostrel.Ostrel.desktop"
exec_line="$(grep '^Exec=' "$desktop")"
[ "$exec_line" = "Exec=\"$HOME/.local/lib/ostrel/Ostrel\"" ] || fail "menu entry runs $exec_line"
grep -qx 'Icon=org.ostrel.Ostrel' "$desktop" || fail "menu entry has no icon org.ostrel.Ostrel"
grep -qx 'Type=Application' "$desktop" && grep -qx 'Name=Ostrel' "$desktop" || fail "menu entry lacks Type or Name"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
fi

# ---------------------------------------------------------------- uninstall
run_make uninstall > "$work/uninstall.log"
cat "$work/uninstall.log"
left="$(cd "$HOME" && find . \( -type f -o -type l \) -not -path './.config/*' | sort)"
[ -z "$left" ] || fail "uninstall left: $left"

# ---------------------------------------------------------------- staged system-wide install
stage="$work/stage"
run_make install-files PREFIX=/usr DESTDIR="$stage" > /dev/null
for path in usr/lib/vst3/Ostrel.vst3/OstrelDemoPROMs/IC72.bin usr/lib/lv2/Ostrel.lv2/manifest.ttl \
            usr/lib/ostrel/Ostrel usr/share/applications/org.ostrel.Ostrel.desktop \
            usr/share/vst3/presets/Ostrel/Ostrel/Slapback.vstpreset; do
    [ -f "$stage/$path" ] || fail "staged install lacks /$path"
done
[ "$(readlink "$stage/usr/bin/ostrel")" = "../lib/ostrel/ostrel" ] && [ -x "$stage/usr/bin/ostrel" ] \
    || fail "/usr/bin/ostrel is not a relative link to the tool"
grep -qx 'Exec="/usr/lib/ostrel/Ostrel"' "$stage/usr/share/applications/org.ostrel.Ostrel.desktop" \
    || fail "staged menu entry: $(grep '^Exec=' "$stage/usr/share/applications/org.ostrel.Ostrel.desktop")"
[ -z "$(cd "$HOME" && find . \( -type f -o -type l \) -not -path './.config/*')" ] || fail "a staged install wrote into HOME"
run_make uninstall PREFIX=/usr DESTDIR="$stage" > /dev/null
[ -z "$(find "$stage" \( -type f -o -type l \))" ] || fail "staged uninstall left: $(find "$stage" \( -type f -o -type l \))"

# A DESTDIR alone stages a /usr/local install.
run_make install-files DESTDIR="$stage" > /dev/null
[ -d "$stage/usr/local/lib/lv2/Ostrel.lv2" ] && [ -d "$stage/usr/local/lib/vst3/Ostrel.vst3" ] \
    || fail "DESTDIR without PREFIX did not stage under /usr/local"

if [ "$failures" -gt 0 ]; then
    echo "install: $failures failures"
    exit 1
fi
echo "install: per-user install used from HOME, uninstalled without a trace; staged system-wide install in place"
