# Bash completion for ostrel: its commands and each command's options, read
# from the tool's own help, so it always matches the installed tool. Other
# words complete as file names.
_ostrel()
{
    local tool="${COMP_WORDS[0]}" cur="${COMP_WORDS[COMP_CWORD]}"

    _ostrel_commands()
    {
        "$tool" --help 2> /dev/null | awk '/^commands:$/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }'
    }

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$(_ostrel_commands) help --help --version --man-page" -- "$cur"))
        return
    fi

    if [ "${COMP_WORDS[1]}" = help ]; then
        [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "$(_ostrel_commands)" -- "$cur"))
        return
    fi

    if [[ "$cur" == -* ]]; then
        local options
        options="$("$tool" "${COMP_WORDS[1]}" --help 2> /dev/null | awk '
            /^options:$/ { on = 1; next }
            on && /^  -/ { for (i = 1; i <= NF; ++i) { w = $i; sub (/,$/, "", w); if (w ~ /^--?[a-z]/) print w; else break } }')"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}
complete -o default -o bashdefault -F _ostrel ostrel
