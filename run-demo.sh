#!/usr/bin/env bash
# A first look: installs what is needed, builds, and turns the sample Bluetooth script into
# each output form with trellon-cli.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"

tools/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cli=build/transform/trellon-cli
script=transform/samples/init.bts
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

show() {
    echo
    echo "=== $1 ==="
    echo "\$ $2"
    eval "$2"
}

show "C arrays, one per packet" "$cli --form single $script | tr -d '\r'"
show "A two-dimensional C array, without the PACKETS_COUNT line" \
    "$cli --form double --no-packets-count $script | tr -d '\r'"
show "A Norvik tester procedure, saved with LF line ends" \
    "$cli --form norvik -o $out/init.script $script && head -n 16 $out/init.script && echo ..."
show "All packet bytes as one list" "$cli --form data $script; echo"

# Corvane finds Data/Corvane.xml and the boot loaders in the current folder first.
corvane=../build/ui/corvane-cli
type="16-bit NOR flash, 1 MB (16 sectors of 64 KB)"
cd resources
show "Corvane's memory types and sequences" "$corvane --list"
show "Loading the sample image into the board's RAM, written as a script file" \
    "$corvane --port script --type \"$type\" --sequence \"Load into RAM\" --hex samples/firmware.hex --script-out $out/load.txt"
# head reads the file itself: a head that ends first would kill a writer into its pipe.
show "The script's first commands" "head -n 12 $out/load.txt | tr -d '\r' && echo ..."

# A simulated board on a pseudo-terminal, paced at the real line rate: family 4, version 2.01.
../build/sim/corvane-sim-board --family 4 --major 2 --minor 1 --pace --link "$out/board" \
    --dump "$out/flash.hex" > "$out/board.txt" &
board=$!
for _ in $(seq 50); do [ -e "$out/board" ] && break; sleep 0.1; done
show "Erasing, programming and verifying the simulated board" \
    "$corvane --port $out/board --type \"$type\" --sequence \"Erase chip, program and verify\" --hex samples/firmware.hex"
show "Reading 64 KB back into a HEX file" \
    "$corvane --port $out/board --type \"$type\" --sequence \"Read back 64 KB\" --hex $out/read.hex --yes"
kill -TERM $board
wait $board
show "The image read back holds the sample firmware" \
    "srec_cat $out/read.hex -intel -crop 0 0x800 -o - -intel | srec_cmp - -intel samples/firmware.hex -intel && echo same bytes"

# Three simulated boards at once, each in a run of its own; the report has a JSON line each.
mkdir -p "$out/line"
lineboards=()
for n in 1 2 3; do
    ../build/sim/corvane-sim-board --family 4 --major 2 --minor 1 --erase-time-ms 300 \
        --link "$out/line/board$n" > /dev/null &
    lineboards+=($!)
done
for n in 1 2 3; do
    for _ in $(seq 50); do [ -e "$out/line/board$n" ] && break; sleep 0.1; done
done
show "Three boards at once, each line prefixed with its board" \
    "$corvane --ports '$out/line/board*' --type \"$type\" --sequence \"Erase chip, program and verify\" --hex samples/firmware.hex --yes --report $out/line/report.jsonl 2>/dev/null | grep -E 'Version|Operation|passed'"
show "The report, through jq" \
    "jq -c 'select(.record == \"attempt\") | {board, result, device, image: .image.crc32, seconds: ([.phases[].seconds] | add | floor)}' $out/line/report.jsonl"
kill -TERM "${lineboards[@]}"
wait "${lineboards[@]}"

# A simulated ARM7TDMI target behind its JTAG TAP, reached over OpenOCD's remote_bitbang
# protocol on a free TCP port, which it names on its first line. It keeps a typical board's
# timing (its default): each flash word takes its time to program, the core to halt and to
# finish each access, and Corvane waits for both.
../build/sim/corvane-sim-target --port 0 --erase-ms 500 > "$out/target.txt" &
target=$!
for _ in $(seq 50); do grep -q remote_bitbang "$out/target.txt" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/^remote_bitbang //p' "$out/target.txt")
jtag="--port jtag:1 --jtag-driver \"remote_bitbang $address\""
show "Erasing, programming and verifying the simulated JTAG target" \
    "$corvane $jtag --type \"$type\" --sequence \"Erase chip, program and verify\" --hex samples/firmware.hex"
show "Reading 64 KB back over JTAG" \
    "$corvane $jtag --type \"$type\" --sequence \"Read back 64 KB\" --hex $out/jtag-read.hex --yes"
show "The image read back over JTAG holds the sample firmware" \
    "srec_cat $out/jtag-read.hex -intel -crop 0 0x800 -o - -intel | srec_cmp - -intel samples/firmware.hex -intel && echo same bytes"
cat > "$out/sim-arm7.cfg" <<EOF
adapter driver remote_bitbang
remote_bitbang host ${address%:*}
remote_bitbang port ${address##*:}
reset_config none
gdb_port disabled
telnet_port disabled
tcl_port disabled
jtag newtap sim cpu -irlen 4 -ircapture 0x1 -irmask 0xf -expected-id 0x3f0f0f0f
target create sim.cpu arm7tdmi -chain-position sim.cpu -endian little
arm7_9 dbgrq disable
arm7_9 fast_memory_access disable
arm7_9 dcc_downloads disable
EOF
show "OpenOCD reads the first words of the same flash" \
    "openocd -f $out/sim-arm7.cfg -c init -c halt -c 'mdw 0 8' -c shutdown 2>&1 | grep '^0x' | tee $out/mdw.txt"
# The image holds each 16-bit flash word high byte first; the core reads little-endian words.
show "The image's first words as the core reads them" \
    "srec_cat samples/firmware.hex -intel -crop 0 0x20 -byte-swap 2 -o - -binary | od -An -tx4 -v | xargs | tee $out/image-words.txt"
show "OpenOCD and the image agree" \
    "[ \"\$(sed 's/^0x00000000: //' $out/mdw.txt | xargs)\" = \"\$(cat $out/image-words.txt)\" ] && echo same words"

# The same target through OpenOCD as the adapter layer: a bare TAP (no target, so nothing
# polls the core) and its Tcl server on a free loopback port, which it names in its log.
sed -e '/^target create/,$d' -e 's/^tcl_port disabled/bindto 127.0.0.1\ntcl_port 0/' \
    "$out/sim-arm7.cfg" > "$out/bare-tap.cfg"
openocd -f "$out/bare-tap.cfg" > "$out/openocd.log" 2>&1 &
openocd=$!
for _ in $(seq 50); do grep -q 'for tcl connections' "$out/openocd.log" && break; sleep 0.1; done
tcl=$(sed -n 's/.*Listening on port \([0-9]*\) for tcl connections.*/\1/p' "$out/openocd.log")
show "Erasing, programming and verifying the simulated JTAG target through OpenOCD" \
    "$corvane --port jtag:1 --jtag-driver \"openocd 127.0.0.1:$tcl\" --type \"$type\" --sequence \"Erase chip, program and verify\" --hex samples/firmware.hex"
kill -TERM $openocd
wait $openocd || true
kill -TERM $target
wait $target

# The same operation as an SVF file for a JTAG player, written for a 10 kHz TCK, and OpenOCD's
# player running it against a fresh target whose erases take their time in TCK clocks at that
# rate; the flash the target leaves behind holds the sample.
show "The operation written as an SVF file" \
    "$corvane --port svf --svf-out $out/firmware.svf --svf-frequency 10000 --type \"$type\" --sequence \"Erase chip, program and verify\" --hex samples/firmware.hex && grep -c TDO $out/firmware.svf"
../build/sim/corvane-sim-target --port 0 --tck-hz 10000 --erase-ms 500 --program-edges 2 \
    --dump-hex "$out/svf-flash.hex" > "$out/target.txt" &
target=$!
for _ in $(seq 50); do grep -q remote_bitbang "$out/target.txt" 2>/dev/null && break; sleep 0.1; done
address=$(sed -n 's/^remote_bitbang //p' "$out/target.txt")
sed -e "s/^remote_bitbang port .*/remote_bitbang port ${address##*:}/" -e 's/^tcl_port 0/tcl_port disabled/' \
    "$out/bare-tap.cfg" > "$out/player.cfg"
show "OpenOCD plays the SVF file against the simulated target" \
    "openocd -f $out/player.cfg -c init -c 'svf $out/firmware.svf -quiet' -c shutdown 2>&1 | grep 'svf file'"
kill -TERM $target
wait $target
show "The flash the SVF file programmed holds the sample firmware" \
    "srec_cat $out/svf-flash.hex -intel -crop 0 0x800 -o - -intel | srec_cmp - -intel samples/firmware.hex -intel && echo same bytes"
cd ..

# ZeltoTrace: the simulated trace target and zelto-logger without a window. The add-in's
# registration and settings go to a scratch folder; the saved filters let severities 1 to 7
# through (the add-in's default lets none).
export XDG_CONFIG_HOME="$out/config"
mkdir -p "$XDG_CONFIG_HOME/Talvix"
printf '[Zelto%%20IP]\nSeverity%%20Table=11111110000\n' > "$XDG_CONFIG_HOME/Talvix/libzeltotrace.conf"
build/sim/tracetarget/zelto-sim-target --rate 4 > "$out/target.log" &
target=$!
for _ in $(seq 50); do grep -q '^listening' "$out/target.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^listening on port //p' "$out/target.log")
logger=build/logger/zelto-logger
show "Registering the ZeltoTrace add-in for the logger" \
    "$logger --headless --register build/traceaddin/libzeltotrace.so --list"
show "Three seconds of trace lines from the simulated target (level, module, text)" \
    "$logger --headless --open 127.0.0.1:$port --seconds 3"
show "Three seconds as JSON lines for a log pipeline, Warning and Error only for this run" \
    "$logger --headless --open 127.0.0.1:$port --seconds 3 --format json --severities Warning,Error | jq -r '[.time, .level_name, .module, .text] | @tsv'"
show "What the target received: the greeting, the filters and the goodbye" \
    "grep -E '^(command|filters)' $out/target.log | cut -c1-100"
kill -TERM $target
wait $target
unset XDG_CONFIG_HOME

echo
echo "The dialog: build/transform/trellon (needs a display: a desktop, or ssh -X from one;"
echo "  a bare xvfb-run shows the window to nobody)."
echo "ZeltoTrace's window: build/logger/zelto-logger --open HOST[:PORT] (a display is needed)."
cat <<'EOF'
Corvane's dialog against a simulated board (a display is needed, as for Trellon's):
  build/sim/corvane-sim-board --family 4 --major 2 --minor 1 --link /tmp/corvane-board &
  # once: list the link in the setting "Extra Ports" (README, Corvane, "The dialog")
  cd resources && ../build/ui/corvane
EOF
