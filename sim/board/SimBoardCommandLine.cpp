/*
 * Turns the argument list into SimBoardOptions in two stages. First a loop takes the arguments in
 * order: flags, paths and faults go straight into the options, while the version and flash values
 * are parked in RawOptions. Once the list has been read to its end, ApplyVersion and ApplyFlash
 * check how the parked values fit together and fill the board configuration, so the order in which
 * those options were given makes no difference. The first step that fails ends the parsing with
 * false.
 */
#include "sim/board/SimBoardCommandLine.h"

#include "sim/board/VersionWord.h"
#include "sim/common/OptionNumber.h"

#include <optional>
#include <set>

namespace {

constexpr std::uint32_t kDefaultFlashSize = 1u << 20;
constexpr std::uint32_t kDefaultSectorSize = 64u << 10;
constexpr unsigned long kMaxEraseTimeMs = 600000;

// Values as given, before they are checked against each other. An empty optional means the option
// was absent, which keeps an explicit 0 apart from a default.
struct RawOptions {
    std::optional<unsigned long> versionWord, family, major, minor, eraseTimeMs;
    std::optional<std::uint32_t> flashSize;
    std::optional<FlashGeometry> sectors;
};

// A name listed here needs a branch in TakeValue too, since the last branch there takes whatever
// is left as the link path.
bool TakesValue(const std::string& name) {
    static const std::set<std::string> kValued = {
        "--version-word", "--family",  "--major", "--minor", "--erase-time-ms",
        "--flash-size",   "--sectors", "--fault", "--dump",  "--link"};
    return kValued.contains(name);
}

// name is one of those that take a value.
bool TakeValue(const std::string& name, const std::string& value, RawOptions& raw,
               SimBoardOptions& options, std::string& error) {
    // The limit is the largest value meant to pass. A refused number leaves the field empty, and
    // the message is put together once, after the chain of names.
    auto numberInto = [&](std::optional<unsigned long>& field, unsigned long limit) {
        field = ParseOptionNumber(value, limit);
        return field.has_value();
    };
    bool good = true;
    // The limits match the casts in ApplyVersion: a version word up to 0xFFFF fits 16 bits, and
    // the parts stay within the ranges the usage text gives. A repeated option overwrites the
    // earlier value, except for --fault, which hands the board's fault settings and error to
    // AddFault and returns its result directly.
    if (name == "--version-word")
        good = numberInto(raw.versionWord, 0xFFFF);
    else if (name == "--family")
        good = numberInto(raw.family, 31);
    else if (name == "--major")
        good = numberInto(raw.major, 7);
    else if (name == "--minor")
        good = numberInto(raw.minor, 127);
    else if (name == "--erase-time-ms")
        good = numberInto(raw.eraseTimeMs, kMaxEraseTimeMs);
    else if (name == "--flash-size")
        good = (raw.flashSize = ParseByteSize(value)).has_value();
    else if (name == "--sectors")
        good = (raw.sectors = ParseSectorLayout(value)).has_value();
    else if (name == "--fault")
        return AddFault(value, options.board.faults, error);
    else if (name == "--dump")
        options.dumpPath = value;
    else
        options.linkPath = value;
    if (!good)
        error = "bad value \"" + value + "\" for " + name;
    return good;
}

bool ApplyVersion(const RawOptions& raw, BoardConfig& board, std::string& error) {
    // This tests presence, not value, so --family 0 counts as given.
    bool byParts = raw.family || raw.major || raw.minor;
    if (raw.versionWord && byParts) {
        error = "give either --version-word or --family, --major and --minor";
        return false;
    }
    if (raw.versionWord)
        board.versionWord = static_cast<std::uint16_t>(*raw.versionWord);
    else if (byParts && !raw.family) {
        // A major or minor number alone would leave the family open; the other way round, --family
        // 3 alone means version 0.0 of family 3.
        error = "--major and --minor need --family";
        return false;
    } else if (byParts)
        board.versionWord = *EncodeVersionWord(static_cast<unsigned>(*raw.family),
                                               static_cast<unsigned>(raw.major.value_or(0)),
                                               static_cast<unsigned>(raw.minor.value_or(0)));
    return true;
}

bool ApplyFlash(const RawOptions& raw, BoardConfig& board, std::string& error) {
    // The default size matters only without --sectors; a layout brings its own size.
    std::uint32_t size = raw.flashSize.value_or(kDefaultFlashSize);
    // Both options may be given if they agree: 8K*8,64K*15 is 64K + 960K = 1024K, which goes with
    // a --flash-size of 1M.
    if (raw.sectors && raw.flashSize && raw.sectors->Size() != *raw.flashSize) {
        error = "--sectors does not add up to --flash-size";
        return false;
    }
    // A uniform flash must divide into whole 64K sectors. 1M gives 16 of them; 100K is refused
    // because 36K would be left over.
    if (!raw.sectors && (size == 0 || size % kDefaultSectorSize != 0 || size > kMaxFlashSize)) {
        error = "--flash-size must be a multiple of 64K up to 64M";
        return false;
    }
    board.geometry = raw.sectors ? *raw.sectors : UniformFlashGeometry(size, kDefaultSectorSize);
    // Without the option the board keeps the erase time BoardConfig starts with.
    if (raw.eraseTimeMs)
        board.eraseTime = std::chrono::milliseconds(*raw.eraseTimeMs);
    return true;
}

} // namespace

bool ParseSimBoardCommandLine(const std::vector<std::string>& arguments, SimBoardOptions& options,
                              std::string& error) {
    RawOptions raw;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Help and version end the parsing at once, so later arguments are not looked at and the
        // parked values are not applied. A bad option before them still fails first.
        if (name == "--help" || name == "-h" || name == "--version") {
            (name == "--version" ? options.version : options.help) = true;
            return true;
        }
        if (name == "--pace") {
            options.pace = true;
            continue;
        }
        if (!TakesValue(name)) {
            error = "unknown option " + name;
            return false;
        }
        // Checked before the index moves on, so that a value option at the end of the list does
        // not read past it.
        if (i + 1 == arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: after --dump, even
        // --help is a file name.
        if (!TakeValue(name, arguments[++i], raw, options, error))
            return false;
    }
    // The second call runs only if the first succeeds, so error keeps the first reason. On failure
    // the options may already be partly filled.
    return ApplyVersion(raw, options.board, error) && ApplyFlash(raw, options.board, error);
}

const char* SimBoardUsage() {
    // The defaults named here are written out by hand. They must be kept in step with BoardConfig
    // and the constants at the top, and the ranges with the limits in TakeValue.
    return "Usage: corvane-sim-board [options]\n"
           "A simulated Bluetooth controller board on a pseudo-terminal. Prints the\n"
           "terminal's path on one line and serves HCI until SIGTERM or SIGINT.\n"
           "\n"
           "  --version-word 0xWWWW  the version word it reports (default 0x1138)\n"
           "  --family N --major N --minor N\n"
           "                         the same by its parts (family 0-31, major 0-7, minor\n"
           "                         0-127)\n"
           "  --flash-size SIZE      NOR flash size, a multiple of 64K (default 1M)\n"
           "  --sectors LAYOUT       sector layout instead, e.g. 8K*8,64K*15 (default 64K\n"
           "                         each)\n"
           "  --erase-time-ms N      how long an erase runs (default 1500)\n"
           "  --pace                 send at the 115200-baud line rate (10 bits a byte)\n"
           "  --link PATH            also make PATH a symbolic link to the terminal\n"
           "  --dump FILE            write the flash as Intel HEX on exit (words high byte\n"
           "                         first)\n"
           "  --fault FAULT          misbehave, for tests (repeatable); FAULT is one of\n"
           "      reset-at:N               HCI_Reset answered only from its Nth try on\n"
           "      silent:OP[@N]            no answer to opcode OP (every time, or its Nth\n"
           "                               time)\n"
           "      hardware-error:OP[@N]    a Hardware Error event instead of the answer\n"
           "      status:OP=SS[@N]         Command Complete with status SS instead\n"
           "      bad-indicator:OP[@N]     the answer starts with 0x02 instead of 0x04\n"
           "      short:OP[@N]             the answer lacks its last byte\n"
           "      duplicate:OP[@N]         the answer comes twice\n"
           "      short-data:OP=COUNT[@N]  the answer keeps only COUNT of its return bytes\n"
           "      stray:OP=BB[@N]          the byte BB before the answer (a line glitch)\n"
           "      vendor:OP[@N]            a vendor-specific event before the answer\n"
           "      error-before:OP[@N]      a Hardware Error event before the answer\n"
           "      no-op:OP[@N]             a no-op Command Complete before the answer\n"
           "      no-credit:OP[@N]         the answer gives no credit; a no-op gives it 100\n"
           "                               ms later\n"
           "      never-credit:OP[@N]      the answer gives no credit, and none comes back\n"
           "                               (without a credit, every command but a reset is\n"
           "                               lost)\n"
           "      heartbeat:MS             a line of text every MS milliseconds, unasked\n"
           "      noise:MS                 16 random bytes every MS milliseconds, unasked\n"
           "      vendor-events:MS         a vendor-specific event every MS milliseconds,\n"
           "                               unasked\n"
           "      vanish:OP=K[@N]          the line is closed after K bytes of the answer\n"
           "      hangup-after:N           the line is closed when a command follows the Nth\n"
           "      pieces:SIZE/MS           everything sent in pieces of SIZE bytes, MS ms\n"
           "                               apart\n"
           "  --help                 this text\n"
           "  --version              the program's version\n";
}
