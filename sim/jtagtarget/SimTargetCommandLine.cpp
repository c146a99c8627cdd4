/*
 * Turns the simulator's command line into a SimTargetOptions, or into one error message for the
 * user. ParseSimTargetCommandLine walks the arguments from left to right; IsValueOption says
 * whether a name takes a value, and TakeValue then parses that value and stores it in its field.
 * Rules that involve several options are checked only after the walk, so their order on the line
 * does not matter. Options not given keep what the caller passed in, and after a failure the
 * struct may be partly filled. SimTargetUsage holds the help text.
 */
#include "sim/jtagtarget/SimTargetCommandLine.h"

#include "sim/common/FlashGeometry.h"
#include "sim/common/OptionNumber.h"

#include <cstdlib>

namespace {

// Upper limits for the numeric options. The one product formed from them, kMaxEraseMs * 1000 for
// --erase-us, is 600000000 and fits an unsigned long of 32 bits.
constexpr unsigned long kMaxEraseMs = 600000;
constexpr unsigned long kMaxEdges = 100000000;
constexpr unsigned long kMaxMclkPerTck = 1000;
constexpr unsigned long kMaxMclkHz = 1000000000;
constexpr unsigned long kMaxWaitStates = 15;
constexpr unsigned long kMaxProgramUs = 100000;
constexpr std::uint32_t kMinFlashSize = 64u << 10;      // the unlock addresses lie in the first 64K
constexpr std::uint32_t kMaxTargetFlashSize = 8u << 20; // RAM starts at 8 MB

bool ParseIdCode(const std::string& text, std::uint32_t& idCode) {
    std::string digits = text.starts_with("0x") || text.starts_with("0X") ? text.substr(2) : text;
    // Eight hex digits are 32 bits, so the cast below loses nothing. The character check also
    // refuses signs and spaces, which strtoul would accept.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    idCode = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    // An even value such as 0x10 is refused, though idCode has been written by then.
    return idCode & 1; // bit 0 of every IDCODE is 1
}

// Sets one fault per call and leaves the others alone, so repeated --fault options add up.
bool AddFault(const std::string& text, SimTargetFaults& faults) {
    // The count after "drop-after=" starts at character 11. Text that does not parse becomes 0 and
    // is refused like 0 itself, so an accepted count is at least 1.
    if (text == "tdo-stuck")
        faults.tdoStuck = true;
    else if (text == "no-debug-reentry")
        faults.noDebugReentry = true;
    else if (text == "erase-fails")
        faults.eraseFails = true;
    else if (text == "never-halts")
        faults.neverHalts = true;
    else if (text.starts_with("drop-after="))
        return (faults.dropAfter = ParseOptionNumber(text.substr(11), 0xFFFFFFFF).value_or(0)) > 0;
    else
        return false;
    return true;
}

// Parses value into the field that name selects; false for a bad value or a name not handled here.
// The field is written before the verdict, so a number or size that is refused leaves 0 behind.
bool TakeValue(const std::string& name, const std::string& value, SimTargetOptions& options) {
    // Sizes get no range check here; CheckFlash judges both once all arguments are read.
    auto size = [&](std::uint32_t& field) {
        auto parsed = ParseByteSize(value);
        field = parsed.value_or(0);
        return parsed.has_value();
    };
    // Port 0 is valid. The field is an unsigned, which the number helper below, taking an unsigned
    // long by reference, could not bind to.
    if (name == "--port") {
        auto port = ParseOptionNumber(value, 65535);
        options.port = static_cast<unsigned>(port.value_or(0));
        return port.has_value();
    }
    auto number = [&](unsigned long& field, unsigned long maximum) {
        auto parsed = ParseOptionNumber(value, maximum);
        field = parsed.value_or(0);
        return parsed.has_value();
    };
    if (name == "--erase-ms")
        return number(options.eraseMs, kMaxEraseMs);
    // A rate of 0 is refused, while the edge counts below accept it.
    if (name == "--tck-hz")
        return number(options.tckHz, kMaxEdges) && options.tckHz > 0;
    if (name == "--program-edges")
        return number(options.programEdges, kMaxEdges);
    if (name == "--halt-edges")
        return number(options.haltEdges, kMaxEdges);
    if (name == "--access-edges")
        return number(options.accessEdges, kMaxEdges);
    if (name == "--mclk-per-tck")
        return number(options.mclkPerTck, kMaxMclkPerTck);
    if (name == "--mclk-hz")
        return number(options.mclkHz, kMaxMclkHz) && options.mclkHz > 0;
    if (name == "--flash-wait-states")
        return number(options.flashWaitStates, kMaxWaitStates);
    // When given, this time and --erase-us must be above 0, because the check after the walk reads
    // 0 as not asked for.
    if (name == "--program-us")
        return number(options.programUs, kMaxProgramUs) && options.programUs > 0;
    if (name == "--erase-us")
        return number(options.eraseUs, kMaxEraseMs * 1000) && options.eraseUs > 0;
    if (name == "--idcode")
        return ParseIdCode(value, options.idCode);
    if (name == "--flash-size")
        return size(options.flashSize);
    if (name == "--sector-size")
        return size(options.sectorSize);
    if (name == "--fault")
        return AddFault(value, options.faults);
    // What is left are the text options, which take the value as it stands. An empty one is
    // refused: the parser reads an empty unixPath as --unix not given.
    std::string* path = name == "--unix"       ? &options.unixPath
                        : name == "--load-hex" ? &options.loadHex
                        : name == "--dump-hex" ? &options.dumpHex
                        : name == "--bus-log"  ? &options.busLog
                                               : nullptr;
    if (path)
        *path = value;
    return path && !value.empty();
}

// Must name the same options as TakeValue: one missing here is reported as unknown, and one
// missing there has every value refused.
bool IsValueOption(const std::string& name) {
    for (const char* known :
         {"--port", "--unix", "--idcode", "--flash-size", "--sector-size", "--erase-ms", "--tck-hz",
          "--program-edges", "--halt-edges", "--access-edges", "--mclk-per-tck", "--mclk-hz",
          "--flash-wait-states", "--program-us", "--erase-us", "--load-hex", "--dump-hex",
          "--bus-log", "--fault"})
        if (name == known)
            return true;
    return false;
}

bool CheckFlash(const SimTargetOptions& options, std::string& error) {
    // Both ends are inclusive: 65536 and 8388608 pass, 65534 does not.
    if (options.flashSize < kMinFlashSize || options.flashSize > kMaxTargetFlashSize ||
        options.flashSize % 2 != 0) {
        error = "--flash-size must be an even size from 64K to 8M";
        return false;
    }
    // The upper bound depends on the other option, so this runs after the flash size has passed:
    // with a 128K flash, 128K is the largest sector.
    if (options.sectorSize < kMinSectorSize || options.sectorSize % 2 != 0 ||
        options.sectorSize > options.flashSize) {
        error = "--sector-size must be even, at least 256 and at most the flash size";
        return false;
    }
    return true;
}

} // namespace

bool ParseSimTargetCommandLine(const std::vector<std::string>& arguments, SimTargetOptions& options,
                               std::string& error) {
    bool portGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Ends the walk at once: later arguments are not looked at and the checks at the end are
        // skipped. A bad argument before it still fails first.
        if (name == "--help" || name == "-h" || name == "--version") {
            (name == "--version" ? options.version : options.help) = true;
            return true;
        }
        if (name == "--thumb" || name == "--map-all") {
            (name == "--thumb" ? options.thumb : options.mapAll) = true;
            continue;
        }
        if (!IsValueOption(name)) {
            error = "unknown option " + name;
            return false;
        }
        // Only the last argument can lack a value. In "--unix --help" the second word is taken as
        // the path, not as an option.
        if (i + 1 == arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        // Steps past the value, so the loop goes on with the next option name. A repeated option
        // overwrites the earlier value, except --fault.
        const std::string& value = arguments[++i];
        if (!TakeValue(name, value, options)) {
            error = "bad value \"" + value + "\" for " + name;
            return false;
        }
        // Notes that the option was given, as the port number cannot tell: --port 0 is valid.
        portGiven = portGiven || name == "--port";
    }
    if (portGiven && !options.unixPath.empty()) {
        error = "give either --port or --unix";
        return false;
    }
    // With mclkPerTck at 0 the core is clocked by TCK, so times measured on the system clock have
    // nothing to run on.
    if (options.mclkPerTck == 0 && (options.programUs > 0 || options.eraseUs > 0)) {
        error = "--program-us and --erase-us need the core's own clock (--mclk-per-tck above 0)";
        return false;
    }
    // Both sizes are final only now, whichever came first on the line.
    return CheckFlash(options, error);
}

// Returns a string literal, which the caller must not free. Its defaults and ranges are written
// out by hand, so a change to a limit above or to a default in SimTargetOptions has to be repeated
// here.
const char* SimTargetUsage() {
    return "Usage: corvane-sim-target [options]\n"
           "A simulated board with an ARM7TDMI core behind its JTAG TAP, served over\n"
           "OpenOCD's remote_bitbang protocol to one client after another. Prints one line,\n"
           "either \"remote_bitbang 127.0.0.1:PORT\" or \"remote_bitbang unix:PATH\", and serves\n"
           "until SIGTERM or SIGINT.\n"
           "\n"
           "  --port N             TCP port on 127.0.0.1 (default 0: a free port)\n"
           "  --unix PATH          a Unix socket instead\n"
           "  --idcode HEX         the IDCODE, bit 0 set (default 0x3F0F0F0F)\n"
           "  --thumb              the core starts in Thumb state\n"
           "  --flash-size SIZE    NOR flash at address 0, 64K to 8M (default 1M)\n"
           "  --sector-size SIZE   its sector size (default 64K)\n"
           "  --erase-ms N         how long an erase runs (default 1500)\n"
           "  --tck-hz N           erases run in TCK time, N rising edges a second, as on\n"
           "                       a board clocked at that rate (default: wall time)\n"
           "  --program-edges N    TCK edges a word program keeps the flash busy (default\n"
           "                       100)\n"
           "  --halt-edges N       TCK edges from a halt request to debug state (default 4)\n"
           "  --access-edges N     TCK edges a system-speed access takes before the core is\n"
           "                       back in debug state (default 10)\n"
           "  --mclk-per-tck N     system clock cycles of the running core per TCK period\n"
           "                       (default 8); 0: the core is clocked by TCK, one\n"
           "                       instruction a rising edge\n"
           "  --mclk-hz N          the system clock's rate, for the times in microseconds\n"
           "                       (default 48000000)\n"
           "  --flash-wait-states N\n"
           "                       clocks added to each flash access of the core (default 0)\n"
           "  --program-us N       a word program's time in microseconds of the system clock\n"
           "                       (instead of --program-edges)\n"
           "  --erase-us N         an erase's time in microseconds of the system clock\n"
           "                       (instead of --erase-ms)\n"
           "  --map-all            accesses outside the memory map read 0 and write nothing\n"
           "                       instead of aborting\n"
           "  --load-hex FILE      program an Intel HEX image into the flash at start\n"
           "                       (each 16-bit word high byte first)\n"
           "  --dump-hex FILE      write the flash as Intel HEX on exit, in the same order\n"
           "  --bus-log FILE       log every bus write: W<bits> 0x<address> 0x<value>\n"
           "  --fault FAULT        misbehave, for tests (repeatable); FAULT is one of\n"
           "      tdo-stuck          TDO always reads 0\n"
           "      no-debug-reentry   the core does not return to debug state after a\n"
           "                         system-speed access\n"
           "      erase-fails        erases end with DQ5 set and erase nothing\n"
           "      never-halts        the core ignores halt requests and watchpoints\n"
           "      drop-after=N       each connection is closed after N bytes\n"
           "  --help               this text\n"
           "  --version            the program's version\n"
           "\n"
           "Memory: flash from 0 (two x8 chips on a 16-bit bus), RAM at\n"
           "0x00800000-0x008FFFFF, registers at 0xFFFFF800-0xFFFFFBFF; a data access\n"
           "anywhere else aborts.\n";
}
