/*
 * Turns command line arguments into a TargetOptions. ParseTargetOptions walks them once from left
 * to right: help and version end the walk, plain flags set a bool, and other names are looked up
 * in ValueOptions, whose entry converts the argument that follows and stores it. The first unknown
 * name, missing value or rejected value stops the walk with a message in error.
 */
#include "sim/tracetarget/TargetOptions.h"

#include "sim/common/OptionNumber.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace {

constexpr unsigned long MaxRate = 10000000;
// With the three bytes AppendTraceLine puts before the text, a padded line has a body of at most
// 60003 bytes, which still fits the 16-bit length of a frame.
constexpr unsigned long MaxLineLength = 60000;

const std::pair<const char*, TargetFault> FaultNames[] = {
    {"close-mid-frame", TargetFault::CloseMidFrame}, {"garbage", TargetFault::Garbage},
    {"zero-length", TargetFault::ZeroLength},        {"oversized", TargetFault::Oversized},
    {"byte-per-write", TargetFault::BytePerWrite},   {"stall", TargetFault::Stall}};

// Leaves fault untouched when the name is not in the table. The match is exact, case included.
bool ParseFault(const std::string& text, TargetFault& fault) {
    for (const auto& [name, value] : FaultNames)
        if (text == name) {
            fault = value;
            return true;
        }
    return false;
}

// Sets the numeric option Field from its text, at most Limit.
template <auto Field, unsigned long Limit> bool Number(const std::string& text, TargetOptions& o) {
    std::optional<unsigned long> parsed = ParseOptionNumber(text, Limit);
    // The cast narrows to the type of the field, such as int for the port, so Limit has to be a
    // value that type can hold. A rejected text leaves the field as it was.
    if (parsed)
        o.*Field = static_cast<std::remove_reference_t<decltype(o.*Field)>>(*parsed);
    return parsed.has_value();
}

struct ValueOption {
    const char* name;
    // Stores the value in options and returns false to reject it. A plain function pointer is
    // enough because the lambdas below capture nothing and Number is a function for each field and
    // limit.
    bool (*take)(const std::string& text, TargetOptions& options);
};

// The options that take a value. The text lambdas assign first and then test, so an empty argument
// is refused although the field has already been overwritten. A limit of ~0ul allows the whole
// range of unsigned long.
const ValueOption ValueOptions[] = {
    {"--port", Number<&TargetOptions::port, 65535>},
    {"--bind",
     [](const std::string& text, TargetOptions& o) { return !(o.bindAddress = text).empty(); }},
    {"--protocol-version", Number<&TargetOptions::protocolVersion, 255>},
    {"--script",
     [](const std::string& text, TargetOptions& o) { return !(o.scriptPath = text).empty(); }},
    {"--rate", Number<&TargetOptions::rate, MaxRate>},
    {"--count", Number<&TargetOptions::count, ~0ul>},
    {"--statistics-ms", Number<&TargetOptions::statisticsMs, 3600000>},
    {"--line-length", Number<&TargetOptions::lineLength, MaxLineLength>},
    {"--fault",
     [](const std::string& text, TargetOptions& o) { return ParseFault(text, o.fault); }},
    {"--fault-after", Number<&TargetOptions::faultAfter, ~0ul>},
    {"--fault-after-ms", Number<&TargetOptions::faultAfterMs, 86400000>},
    {"--fault-times", Number<&TargetOptions::faultTimes, ~0ul>},
};

// Returns a pointer into the static table, or null for an unknown name.
const ValueOption* FindValueOption(const std::string& name) {
    for (const ValueOption& option : ValueOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

// Options read before an error stay set, so after false the contents of options are a partial
// result. An option given twice keeps its last value.
bool ParseTargetOptions(const std::vector<std::string>& arguments, TargetOptions& options,
                        std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Later arguments are not looked at: "--help --bogus" succeeds, while "--bogus --help"
        // fails at the first word. The caller has to check help and version itself after true.
        if (name == "--help" || name == "-h" || name == "--version") {
            (name == "--version" ? options.version : options.help) = true;
            return true;
        }
        // Points at the member to set, or is null when the name is not a plain flag. These names
        // take no value, so the argument after them is read as the next option.
        if (bool* flag = name == "--loop"               ? &options.loopScript
                         : name == "--timestamps"       ? &options.timestamps
                         : name == "--once"             ? &options.once
                         : name == "--wait-for-filters" ? &options.waitForFilters
                                                        : nullptr) {
            *flag = true;
            continue;
        }
        const ValueOption* option = FindValueOption(name);
        if (!option) {
            error = "unknown option " + name;
            return false;
        }
        // Checked before the index moves on, which keeps arguments[++i] inside the vector.
        if (i + 1 == arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        // The value is taken as it stands, even if it looks like an option: "--script --loop"
        // makes "--loop" the path. Since i has moved on, the message below quotes the value, while
        // name still refers to the option.
        if (!option->take(arguments[++i], options)) {
            error = "bad value \"" + arguments[i] + "\" for " + name;
            return false;
        }
    }
    return true;
}

const char* TargetUsage() {
    // The defaults in this text are written by hand and have to follow the initialisers in
    // TargetOptions, as do the names in ValueOptions and FaultNames.
    return "Usage: zelto-sim-target [options]\n"
           "A simulated WLAN driver trace service on a TCP port. Prints \"listening on port\n"
           "N\" first, then every connection and every command it receives, and serves one\n"
           "client at a time until SIGTERM or SIGINT. It applies the module and severity\n"
           "filters it receives to the lines it sends.\n"
           "\n"
           "  --port N              TCP port (default 0: a free one, printed)\n"
           "  --bind ADDRESS        address to listen on (default 127.0.0.1; :: for all)\n"
           "  --protocol-version N  version message sent on connect (default 4; 0: none)\n"
           "  --script FILE         send the lines of FILE (\"SEVERITY MODULE TEXT\" each;\n"
           "                        # starts a remark) instead of generated ones\n"
           "  --loop                start the script again at its end\n"
           "  --rate N              trace lines per second (default 20; 0: as fast as\n"
           "                        possible)\n"
           "  --count N             close the connection after N lines (default: no limit)\n"
           "  --statistics-ms N     a statistics message every N ms (default 1000; 0: none)\n"
           "  --line-length N       pad generated texts to N characters\n"
           "  --timestamps          start each text with the send time (CLOCK_MONOTONIC, ns)\n"
           "  --once                serve one client, then exit\n"
           "  --wait-for-filters    send no trace line before the severity and module\n"
           "                        filters have both arrived\n"
           "  --fault FAULT         misbehave, for tests; FAULT is one of\n"
           "      close-mid-frame     after --fault-after lines, half a frame and close\n"
           "      garbage             after --fault-after lines, 64 random bytes\n"
           "      zero-length         an empty frame before every line\n"
           "      oversized           after --fault-after lines, a 2000-byte trace body\n"
           "      byte-per-write      every byte written on its own\n"
           "      stall               after --fault-after lines, stop sending and reading\n"
           "  --fault-after N       lines before the fault (default 5)\n"
           "  --fault-after-ms N    the fault after N ms of the connection instead\n"
           "  --fault-times N       misbehave on the first N connections only, then serve\n"
           "                        whole frames (default: on every connection)\n"
           "  --help                this text\n"
           "  --version             the program's version\n";
}
