# Bash completion for corvane-cli, trellon-cli and zelto-logger (bash-completion 2). Options
# are read from each program's own --help, so they follow the installed version; memory types,
# sequences and ports come from the program itself, with the configuration in force.

# The options a --help text lists, one a line.
_talvix_options() {
    "$1" --help 2>/dev/null |
        sed -n 's/^  \(-[A-Za-z], \)\{0,1\}\(-\{1,2\}[A-Za-z][A-Za-z0-9-]*\).*/\1\2/p' |
        tr ',' '\n' | tr -d ' '
}

# The placeholder an option takes in the --help text (FILE, PATH, N ...); empty for a switch.
# The option is compared as text, so a previous word of any shape is harmless here.
_talvix_option_value() {
    "$1" --help 2>/dev/null | awk -v option="$2" '/^  -/ {
        for (i = 1; i < NF; i++) {
            word = $i
            sub(/,$/, "", word)
            if (word == option && $(i + 1) ~ /^<.*>$/) {
                value = $(i + 1)
                gsub(/[<>]/, "", value)
                print value
                exit
            }
        }
    }'
}

# A word as typed with the shell's quoting taken away (backslashes, single and double quotes),
# without evaluating it: a $(...) on the command line stays text and is never run.
_talvix_dequote() {
    local word=$1 text="" quote="" c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote="" || text+=$c
        elif [[ $c == '\' ]]; then
            local next=${word:i+1:1}
            if [[ $quote == '"' && $next != [\$\`\"\\] ]]; then
                text+=$c
            else
                text+=$next
                ((i++))
            fi
        elif [[ $c == '"' ]]; then
            [[ $quote == '"' ]] && quote="" || quote='"'
        elif [[ $c == "'" && -z $quote ]]; then
            quote="'"
        else
            text+=$c
        fi
    done
    printf '%s' "$text"
}

# Offers the lines of standard input (not a pipe: the offers must reach this shell) that start
# with the word being completed, each one word however many blanks it holds. Readline quotes
# what it inserts, as it does for file names, so that a name goes in whole whether the word was
# begun bare, after a quote or half escaped.
_talvix_reply_lines() {
    local typed line
    typed=$(_talvix_dequote "$cur")
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$typed"* ]] && COMPREPLY+=("$line")
    done
    compopt -o filenames 2>/dev/null
}

# The value given to an option earlier on the command line, quotes removed.
_talvix_given() {
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == "$1" ]]; then
            _talvix_dequote "${words[i + 1]}"
            return
        fi
    done
}

_talvix_files_or_options() {
    local program=$1 value
    value=$(_talvix_option_value "$program" "$prev")
    case $value in
    FILE | PATH) _filedir ;;
    "") [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$(_talvix_options "$program")" -- "$cur")) ||
        _filedir ;;
    *) COMPREPLY=() ;;
    esac
}

_talvix_corvane_list() {
    local config
    config=$(_talvix_given --config)
    "$1" --list ${config:+--config "$config"} 2>/dev/null
}

_corvane_cli() {
    local cur prev words cword
    _init_completion -n := || return
    local program=${words[0]}
    case $prev in
    --type)
        _talvix_reply_lines < <(_talvix_corvane_list "$program" |
            sed -n '3,$ { /^[^ ]/ { s/^[0-9]*  //; p } }')
        ;;
    --sequence)
        local type
        type=$(_talvix_given --type)
        _talvix_reply_lines < <(_talvix_corvane_list "$program" |
            awk -v type="$type" '/^[^ ]/ { sub(/^[0-9]+  /, ""); inType = ($0 == type) }
                inType && /^    / { sub(/^    [0-9]+  /, ""); sub(/  \(.*\)$/, ""); print }')
        ;;
    --port)
        # Device paths hold no blanks; a colon in them is no word break here.
        COMPREPLY=($(compgen -W "$(
            "$program" --list-ports 2>/dev/null | cut -f 1
            printf '%s\n' script jtag:1 jtag:2 jtag:3
            _talvix_options "$program" | grep -qx -- --svf-out && echo svf
        )" -- "$cur"))
        __ltrim_colon_completions "$cur"
        ;;
    --jtag-driver)
        _talvix_reply_lines < <(printf '%s\n' ppdev direct "remote_bitbang " "openocd ")
        ;;
    --jtag-cable)
        _talvix_reply_lines < <(printf '%s\n' default wiggler dlc5)
        ;;
    *) _talvix_files_or_options "$program" ;;
    esac
}

_trellon_cli() {
    local cur prev words cword
    _init_completion || return
    case $prev in
    --form) COMPREPLY=($(compgen -W "single double norvik data" -- "$cur")) ;;
    -o) _filedir ;;
    *)
        [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$(_talvix_options "${words[0]}")" -- "$cur")) ||
            _filedir bts
        ;;
    esac
}

_zelto_logger() {
    local cur prev words cword
    _init_completion -n := || return
    case $prev in
    --format) COMPREPLY=($(compgen -W "text json" -- "$cur")) ;;
    --time-format) COMPREPLY=($(compgen -W "received first previous" -- "$cur")) ;;
    --register | --unregister) _filedir so ;;
    *) _talvix_files_or_options "${words[0]}" ;;
    esac
}

complete -F _corvane_cli corvane-cli
complete -F _trellon_cli trellon-cli
complete -F _zelto_logger zelto-logger
