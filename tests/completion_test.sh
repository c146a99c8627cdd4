#!/usr/bin/env bash
# Completes command lines with the bash completions of the terminal programs, as bash would
# on Tab, and checks what is offered: options from --help, the configuration's names, ports.
#   completion_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$top/resources/completions/talvix-tools.bash"
PATH="$build/ui:$build/transform:$build/logger:$PATH"
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
cd "$top/resources"

failures=0
# complete EXPECTED WORD... : the last word is the one being completed; EXPECTED must be among
# the offers.
complete_words() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function
    function=$(complete -p "$1" | sed 's/.*-F \([^ ]*\).*/\1/')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local offer
    for offer in "${COMPREPLY[@]}"; do
        [[ $offer == "$expected" ]] && return
    done
    echo "FAIL: '${COMP_LINE}' did not offer '$expected', but: ${COMPREPLY[*]:-nothing}"
    failures=$((failures + 1))
}

type='16-bit NOR flash, 1 MB (16 sectors of 64 KB)'
complete_words --sequence corvane-cli --seq
complete_words --jtag-driver corvane-cli --jtag
complete_words '16-bit\ NOR\ flash\,\ 1\ MB\ \(16\ sectors\ of\ 64\ KB\)' corvane-cli --type 16-bit
complete_words 'Erase\ sector\ 0\ and\ program' corvane-cli --type "'$type'" --sequence Erase
complete_words 'Read\ back\ 64\ KB' corvane-cli --config Data/Corvane.xml --type "\"$type\"" \
    --sequence Re
complete_words jtag:2 corvane-cli --port jtag
complete_words script corvane-cli --port sc
complete_words samples corvane-cli --hex sam
complete_words double trellon-cli --form d
complete_words --no-remarks trellon-cli --no-r
complete_words --headless zelto-logger --head
complete_words previous zelto-logger --time-format pr
complete_words Data zelto-logger --register Da

[ $failures -eq 0 ] && echo "completions ok"
exit $((failures != 0))
