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
# that follows the build. The tool's manual page and bash completion are
# installed and work. Last, `make install` on a fresh machine asks only for
# what building needs (package manager and cmake stood in for, so nothing is
# installed or built): no test tools, and a build folder without the tests.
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
            .local/share/doc/ostrel/VT323-OFL.txt .local/share/man/man1/ostrel.1 \
            .local/share/bash-completion/completions/ostrel .vst3/presets/Ostrel/Ostrel/Slapback.vstpreset \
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

# The manual page: well-formed for groff, with every command of the tool.
man_page="$HOME/.local/share/man/man1/ostrel.1"
if groff -man -Tutf8 -ww -P-cbu "$man_page" > "$work/man.txt" 2> "$work/man.err" && [ ! -s "$work/man.err" ]; then
    for command in $("$HOME/.local/bin/ostrel" --help | awk '/^commands:$/ { on = 1; next } on && /^  [a-z]/ { print $1 }'); do
        grep -qE "ostrel +$command" "$work/man.txt" || fail "the manual page lacks the command $command"
    done
    grep -q "$("$HOME/.local/bin/ostrel" --version | cut -d' ' -f2)" "$work/man.txt" || fail "the manual page names another version"
else
    cat "$work/man.err"; fail "groff rejects the manual page"
fi

# The bash completion completes commands and a command's options from the installed tool.
completes()   # words... ; prints the completions of the last word
{
    PATH="$HOME/.local/bin:$PATH" bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ostrel; echo "${COMPREPLY[*]}"' \
        "$HOME/.local/share/bash-completion/completions/ostrel" "$@"
}
[ "$(completes ostrel ren)" = "render" ] || fail "completion of 'ostrel ren': $(completes ostrel ren)"
[ "$(completes ostrel render --b)" = "--block --bits" ] || fail "completion of 'ostrel render --b': $(completes ostrel render --b)"
[ "$(completes ostrel help sta)" = "state status" ] || fail "completion of 'ostrel help sta': $(completes ostrel help sta)"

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

# ---------------------------------------------------------------- make install on a fresh machine
# Every package reported missing; apt-get, sudo and cmake record what they are
# asked and succeed. `make install` builds in a folder of its own here.
shims="$work/shims"
mkdir -p "$shims"
for name in apt-get sudo debconf-set-selections cmake dpkg-query; do
    cat > "$shims/$name" <<SHIM
#!/usr/bin/env bash
echo "$name \$*" >> "$work/asked.log"
[ "$name" = sudo ] && exec "\$@"
[ "$name" = dpkg-query ] && exit 1
[ "$name" = debconf-set-selections ] && cat > /dev/null
exit 0
SHIM
    chmod +x "$shims/$name"
done
PATH="$shims:$PATH" run_make products BUILD_DIR="$work/fresh-build" > "$work/products.log" 2>&1 \
    || { cat "$work/products.log" "$work/asked.log"; fail "make products on a fresh machine failed"; }
asked="$(grep '^apt-get install' "$work/asked.log" | tr ' ' '\n' || true)"
for package in build-essential cmake juce-modules-source libsndfile1-dev libjack-jackd2-dev; do
    grep -qx -- "$package" <<< "$asked" || fail "make install did not ask for $package: $asked"
done
for package in libgtest-dev libbenchmark-dev xvfb xdotool jalv jackd2 lv2-dev clang; do
    grep -qx -- "$package" <<< "$asked" && fail "make install asked for $package, which only the tests need"
done
grep '^cmake -S' "$work/asked.log" | grep -q -- "-DOSTREL_BUILD_TESTS=OFF" || fail "make install configured a fresh build with the tests: $(grep '^cmake' "$work/asked.log")"
grep -q '^cmake --build .* --target ostrel_demo_proms' "$work/asked.log" || fail "make install did not build the products: $(grep '^cmake' "$work/asked.log")"

if [ "$failures" -gt 0 ]; then
    echo "install: $failures failures"
    exit 1
fi
echo "install: per-user install used from HOME (manual page and completion too), uninstalled without a trace; staged system-wide install in place; make install asks only for what building needs"
