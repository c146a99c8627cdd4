#!/usr/bin/env bash
# Types command lines into a real interactive bash with bash-completion and the terminal
# programs' completions, under tmux, presses Tab and reads back the line as readline left it.
#   completion_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
socket=completion-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT

cat >"$scratch/bashrc" <<RC
source /usr/share/bash-completion/bash_completion
source "$top/resources/completions/talvix-tools.bash"
PATH="$build/ui:$build/transform:$build/logger:\$PATH"
export XDG_CONFIG_HOME="$scratch/config"
PS1='\$ '
bind 'set bell-style none'
cd "$top/resources"
RC
TERM=xterm tmux -L "$socket" -f /dev/null new-session -d -x 220 -y 20 \
    "env -i HOME=$scratch TERM=xterm PATH=$PATH bash --noprofile --rcfile $scratch/bashrc -i"

# The line the cursor is on, trailing blanks kept up to the cursor.
cursor_line() {
    local y x
    read -r x y < <(tmux -L "$socket" display -p '#{cursor_x} #{cursor_y}')
    tmux -L "$socket" capture-pane -p -J -S "$y" -E "$y" | cut -c "1-$x"
}

# A line that stays the same for a few looks is what completion left.
settled_line() {
    local last="" now same=0 tries
    for ((tries = 0; tries < 100 && same < 3; tries++)); do
        sleep 0.05
        now=$(cursor_line)
        [[ $now == "$last" ]] && same=$((same + 1)) || same=0
        last=$now
    done
    printf '%s' "$last"
}

settled_line >/dev/null
failures=0
# typed EXPECTED TYPED...: each TYPED is typed and followed by a Tab; the line must then read
# "$ EXPECTED".
typed() {
    local expected=$1 part
    shift
    for part in "$@"; do
        tmux -L "$socket" send-keys -l -- "$part"
        tmux -L "$socket" send-keys Tab
        settled_line >/dev/null
    done
    local got
    got=$(settled_line)
    if [[ $got != "\$ $expected" ]]; then
        echo "FAIL: typed $(printf '[%s]' "$@") + Tab: expected '\$ $expected', got '$got'"
        failures=$((failures + 1))
    fi
    tmux -L "$socket" send-keys C-e C-u
    settled_line >/dev/null
}

type1='16-bit\ NOR\ flash\,\ 1\ MB\ \(16\ sectors\ of\ 64\ KB\)'
typed 'corvane-cli --sequence ' 'corvane-cli --seq'
typed 'corvane-cli --jtag-driver ' 'corvane-cli --jtag-d'
# Two types share a prefix: the first Tab goes as far as they agree, the next one finishes.
typed 'corvane-cli --type 16-bit\ NOR\ flash\,\ ' 'corvane-cli --type 16'
typed "corvane-cli --type $type1 " 'corvane-cli --type 16' '1'
typed 'corvane-cli --type "16-bit NOR flash, 1 MB (16 sectors of 64 KB)" ' \
    'corvane-cli --type "16-bit NOR flash, 1'
typed "corvane-cli --type $type1 --sequence Erase\\ sector\\ 0\\ and\\ program " \
    "corvane-cli --type $type1 --sequence Erase\\ s"
typed "corvane-cli --config Data/Corvane.xml --type '16-bit NOR flash, 1 MB (16 sectors of 64 KB)' --sequence 'Read back 64 KB' " \
    "corvane-cli --config Data/Corvane.xml --type '16-bit NOR flash, 1 MB (16 sectors of 64 KB)' --sequence 'Read b"
typed 'corvane-cli --port jtag:' 'corvane-cli --port jt'
typed 'corvane-cli --port script ' 'corvane-cli --port sc'
typed 'corvane-cli --jtag-cable wiggler ' 'corvane-cli --jtag-cable wi'
typed 'corvane-cli --hex samples/' 'corvane-cli --hex sam'
# After a word holding a slash the options are still offered, and nothing else is printed.
typed 'corvane-cli --hex samples/x --version ' 'corvane-cli --hex samples/x --vers'
typed 'trellon-cli --form double ' 'trellon-cli --form do'
typed 'trellon-cli --no-remarks ' 'trellon-cli --no-r'
typed 'zelto-logger --headless ' 'zelto-logger --head'
typed 'zelto-logger --time-format previous ' 'zelto-logger --time-format pr'
typed 'zelto-logger --register Data/' 'zelto-logger --register Da'

# A configuration given as a command substitution is a name, never run.
marker=$scratch/ran
typed "corvane-cli --config \"\$(touch $marker)\" --type " \
    "corvane-cli --config \"\$(touch $marker)\" --type "
if [ -e "$marker" ]; then
    echo "FAIL: completing ran the command substitution in --config"
    failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "completions ok"
exit $((failures != 0))
