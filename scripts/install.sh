#!/usr/bin/env bash
# Installs the built products, or removes them again:
#   scripts/install.sh install BUILD_DIR
#   scripts/install.sh uninstall
# For the current user by default (PREFIX and DESTDIR unset):
#   ~/.vst3/Ostrel.vst3 and ~/.lv2/Ostrel.lv2, the plug-ins, each carrying the
#       demo PROM set OstrelDemoPROMs inside its bundle, where the plug-in's
#       start-up search looks (beside the LV2 binary; in the VST3 bundle folder);
#   ~/.local/lib/ostrel/ the standalone app `Ostrel` and the tool `ostrel` with
#       their own copy of OstrelDemoPROMs beside them;
#   ~/.local/bin/ostrel, a link to the tool (the start-up search follows the
#       link back to lib/ostrel, so the demo set is found);
#   ~/.local/share/applications/org.ostrel.Ostrel.desktop and the icon
#       ~/.local/share/icons/hicolor/scalable/apps/org.ostrel.Ostrel.svg;
#   ~/.local/share/man/man1/ostrel.1, the tool's manual page (its help, as
#       `ostrel --man-page` writes it), and
#       ~/.local/share/bash-completion/completions/ostrel, its bash completion;
#   ~/.local/share/doc/ostrel/ the font's licence;
#   ~/.vst3/presets/Ostrel/Ostrel/ the factory presets as .vstpreset files,
#       where VST3 hosts list a plug-in's presets (the LV2 presets travel
#       inside Ostrel.lv2).
# PREFIX=/usr/local (or /usr) installs system-wide: the same under PREFIX, with
# the plug-ins in PREFIX/lib/vst3 and PREFIX/lib/lv2 and the VST3 presets in
# PREFIX/share/vst3/presets/Ostrel/Ostrel. DESTDIR stages any of it
# in a folder for packaging (a DESTDIR without PREFIX means PREFIX=/usr/local);
# the installed files name their final paths, without DESTDIR. VST3_DIR and
# LV2_DIR override the plug-in folders.
# Uninstall removes exactly what install writes and leaves the user's settings
# and PROM cache alone.
set -euo pipefail

mode="${1:-}"
build="${2:-build}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -n "${PREFIX:-}" ] || [ -n "${DESTDIR:-}" ]; then
    prefix="${PREFIX:-/usr/local}"
    vst3_dir="${VST3_DIR:-$prefix/lib/vst3}"
    lv2_dir="${LV2_DIR:-$prefix/lib/lv2}"
else
    [ -n "${HOME:-}" ] || { echo "install: HOME is not set; give PREFIX" >&2; exit 1; }
    prefix="$HOME/.local"
    vst3_dir="${VST3_DIR:-$HOME/.vst3}"
    lv2_dir="${LV2_DIR:-$HOME/.lv2}"
fi
prefix="${prefix%/}"
destdir="${DESTDIR:-}"
destdir="${destdir%/}"

app_id="org.ostrel.Ostrel"
lib_dir="$prefix/lib/ostrel"
bin_link="$prefix/bin/ostrel"
desktop_file="$prefix/share/applications/$app_id.desktop"
icon_file="$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
doc_dir="$prefix/share/doc/ostrel"
man_page="$prefix/share/man/man1/ostrel.1"
completion="$prefix/share/bash-completion/completions/ostrel"
demo="OstrelDemoPROMs"

# The factory presets for VST3 hosts: written by the build into OstrelPresets/VST3.
if [ -n "${PREFIX:-}" ] || [ -n "${DESTDIR:-}" ]; then
    vst3_presets_dir="$prefix/share/vst3/presets/Ostrel/Ostrel"
else
    vst3_presets_dir="$HOME/.vst3/presets/Ostrel/Ostrel"
fi

# Files readable by all, writable by the owner, programs executable: whatever
# the build folder's modes and the caller's umask were.
normalise_modes() { chmod -R u+rwX,go+rX,go-w "$@"; }

# Copies a folder to a destination that is replaced as a whole, so no file of an
# older install survives in it.
copy_folder()   # from to
{
    rm -rf "$2"
    mkdir -p "$(dirname "$2")"
    cp -R "$1" "$2"
    normalise_modes "$2"
}

# The menu entry from its template, with the app's final path as a quoted
# argument (a path may hold spaces). Inside the quotes " ` $ and \ take a
# backslash, and the value's own string escapes double every backslash again;
# % is doubled.
write_desktop_entry()   # template app-path
{
    local escaped="$2" line
    escaped="${escaped//\\/\\\\\\\\}"
    for c in '"' '`' '$'; do escaped="${escaped//"$c"/\\\\$c}"; done
    escaped="${escaped//%/%%}"
    while IFS= read -r line; do
        if [ "$line" = "Exec=@APP@" ]; then printf 'Exec="%s"\n' "$escaped"; else printf '%s\n' "$line"; fi
    done < "$1"
}

install_products()
{
    local artefacts="$build/Ostrel_artefacts/Release"
    local vst3="$artefacts/VST3/Ostrel.vst3" lv2="$artefacts/LV2/Ostrel.lv2"
    local app="$artefacts/Standalone/Ostrel" tool="$build/ostrel_artefacts/Release/ostrel"
    local demo_set="$build/$demo"

    local missing=()
    for item in "$vst3" "$lv2/manifest.ttl" "$app" "$tool" "$demo_set/IC72.bin" "$build/OstrelPresets/VST3"; do
        [ -e "$item" ] || missing+=("$item")
    done
    if ((${#missing[@]})); then
        echo "install: not built yet: ${missing[*]}" >&2
        echo "install: run 'make install' (it builds first) or 'make build'" >&2
        exit 1
    fi

    copy_folder "$vst3" "$destdir$vst3_dir/Ostrel.vst3"
    copy_folder "$demo_set" "$destdir$vst3_dir/Ostrel.vst3/$demo"

    copy_folder "$build/OstrelPresets/VST3" "$destdir$vst3_presets_dir"

    copy_folder "$lv2" "$destdir$lv2_dir/Ostrel.lv2"
    copy_folder "$demo_set" "$destdir$lv2_dir/Ostrel.lv2/$demo"

    rm -rf "$destdir$lib_dir"
    mkdir -p "$destdir$lib_dir"
    cp "$app" "$tool" "$destdir$lib_dir/"
    cp -R "$demo_set" "$destdir$lib_dir/$demo"
    normalise_modes "$destdir$lib_dir"

    mkdir -p "$(dirname "$destdir$bin_link")"
    ln -sfn "../lib/ostrel/ostrel" "$destdir$bin_link"

    mkdir -p "$(dirname "$destdir$man_page")" "$(dirname "$destdir$completion")"
    "$tool" --man-page > "$destdir$man_page"
    cp "$here/resources/completion/ostrel.bash" "$destdir$completion"
    normalise_modes "$destdir$man_page" "$destdir$completion"

    mkdir -p "$(dirname "$destdir$desktop_file")" "$(dirname "$destdir$icon_file")" "$destdir$doc_dir"
    # Menus watch the applications folders; the entry declares no file types,
    # so there is no desktop database to refresh.
    write_desktop_entry "$here/resources/desktop/$app_id.desktop.in" "$lib_dir/Ostrel" > "$destdir$desktop_file"
    cp "$here/resources/desktop/$app_id.svg" "$destdir$icon_file"
    cp "$here/build-deps/VT323-OFL.txt" "$destdir$doc_dir/VT323-OFL.txt"
    [ -f "$here/LICENSE" ] && cp "$here/LICENSE" "$destdir$doc_dir/LICENSE"
    normalise_modes "$destdir$desktop_file" "$destdir$icon_file" "$destdir$doc_dir"

    echo "installed:"
    echo "  VST3        $destdir$vst3_dir/Ostrel.vst3"
    echo "  presets     $destdir$vst3_presets_dir (VST3; the LV2 bundle carries its own)"
    echo "  LV2         $destdir$lv2_dir/Ostrel.lv2"
    echo "  ostrel      $destdir$bin_link -> $lib_dir/ostrel, manual page $destdir$man_page"
    echo "  app         $destdir$lib_dir/Ostrel, menu entry $destdir$desktop_file"
    case ":$PATH:" in
        *":$prefix/bin:"*) ;;
        *) [ -z "$destdir" ] && echo "note: $prefix/bin is not on your PATH" ;;
    esac
    return 0
}

uninstall_products()
{
    rm -rf "$destdir$vst3_dir/Ostrel.vst3" "$destdir$lv2_dir/Ostrel.lv2" "$destdir$lib_dir" "$destdir$doc_dir"
    # The presets, and the vendor folders above them when nothing else is left there.
    rm -rf "$destdir$vst3_presets_dir"
    rmdir "$destdir$(dirname "$vst3_presets_dir")" "$destdir$(dirname "$(dirname "$vst3_presets_dir")")" 2> /dev/null || true
    # The link only if it is ours: a file of that name from elsewhere stays.
    if [ -L "$destdir$bin_link" ] && [ "$(readlink "$destdir$bin_link")" = "../lib/ostrel/ostrel" ]; then
        rm -f "$destdir$bin_link"
    fi
    rm -f "$destdir$desktop_file" "$destdir$icon_file" "$destdir$man_page" "$destdir$completion"
    echo "removed Ostrel from $destdir$prefix, $destdir$vst3_dir and $destdir$lv2_dir (settings and PROM cache kept)"
}

case "$mode" in
    install) install_products ;;
    uninstall) uninstall_products ;;
    *) echo "usage: $0 install BUILD_DIR | uninstall" >&2; exit 2 ;;
esac
