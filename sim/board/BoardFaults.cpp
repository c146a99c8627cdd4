/*
 * Parses the text of --fault options into a BoardFaults and later picks the fault that applies to
 * a given command. AddFault splits the text at the first colon and lets the name choose the
 * branch: a counter, the output pieces, unasked-for chatter, or a fault tied to an opcode. Faults
 * tied to opcodes pile up in a list, while the other settings hold one value that a later option
 * replaces. Text that fails to parse leaves the faults as they were.
 */
#include "sim/board/BoardFaults.h"

#include "sim/board/HciPackets.h"
#include "sim/common/OptionNumber.h"

#include <map>

namespace {

std::optional<FaultKind> KindNamed(const std::string& name) {
    static const std::map<std::string, FaultKind> kKinds = {
        {"silent", FaultKind::Silent},
        {"hardware-error", FaultKind::HardwareError},
        {"status", FaultKind::Status},
        {"bad-indicator", FaultKind::BadIndicator},
        {"short", FaultKind::Short},
        {"duplicate", FaultKind::Duplicate},
        {"short-data", FaultKind::ShortData},
        {"stray", FaultKind::Stray},
        {"vendor", FaultKind::Vendor},
        {"error-before", FaultKind::ErrorBefore},
        {"no-op", FaultKind::NoOp},
        {"no-credit", FaultKind::NoCredit},
        {"never-credit", FaultKind::NeverCredit},
        {"vanish", FaultKind::Vanish}};
    auto found = kKinds.find(name);
    return found == kKinds.end() ? std::nullopt : std::optional(found->second);
}

std::optional<ChatterKind> ChatterNamed(const std::string& name) {
    if (name == "heartbeat")
        return ChatterKind::Heartbeat;
    if (name == "noise")
        return ChatterKind::Noise;
    if (name == "vendor-events")
        return ChatterKind::VendorEvents;
    return std::nullopt;
}

// These kinds must be given "=VALUE" and all others must not.
bool TakesValue(FaultKind kind) {
    return kind == FaultKind::Status || kind == FaultKind::ShortData || kind == FaultKind::Stray ||
           kind == FaultKind::Vanish;
}

// "OP[=VALUE][@N]" of a command fault.
bool ParseCommandFault(FaultKind kind, std::string text, CommandFault& fault) {
    fault.kind = kind;
    // The text is taken apart from its end: "OP=12@2" first gives up occurrence 2, then value 12,
    // and what remains must be the opcode alone.
    if (std::size_t at = text.find('@'); at != std::string::npos) {
        auto occurrence = ParseOptionNumber(text.substr(at + 1), 1000000);
        // In the struct a 0 means every occurrence. That is asked for by leaving "@N" out, so an
        // explicit "@0" is refused.
        if (!occurrence || *occurrence == 0)
            return false;
        fault.occurrence = static_cast<unsigned>(*occurrence);
        text.erase(at);
    }
    std::size_t equals = text.find('=');
    // One comparison catches both mistakes: a value missing where the kind needs one, and a value
    // given where it takes none.
    if (TakesValue(kind) != (equals != std::string::npos))
        return false;
    if (TakesValue(kind)) {
        auto value = ParseOptionNumber(text.substr(equals + 1), 0xFF);
        // A status fault has to report a failure, so the success code is refused.
        if (!value || (kind == FaultKind::Status && *value == hci::kStatusSuccess))
            return false;
        fault.value = static_cast<std::uint8_t>(*value);
        text.erase(equals);
    }
    auto opcode = ParseOptionNumber(text, 0xFFFF);
    if (!opcode)
        return false;
    fault.opcode = static_cast<std::uint16_t>(*opcode);
    return true;
}

} // namespace

// The first match in the order of adding wins, so a fault for one occurrence must be added before
// one for every occurrence of the same opcode.
std::optional<CommandFault> BoardFaults::For(std::uint16_t opcode, unsigned occurrence) const {
    for (const CommandFault& fault : commandFaults)
        if (fault.opcode == opcode && (fault.occurrence == 0 || fault.occurrence == occurrence))
            return fault;
    // Reached only when no listed fault matched, so an explicit fault on the reset goes first.
    // Occurrences count from 1: with reset-at:3 tries 1 and 2 are silent and the third is
    // answered, and with the default of 1 none is silenced.
    if (opcode == hci::kReset && occurrence < resetAnsweredAt)
        return CommandFault{FaultKind::Silent, opcode};
    return std::nullopt;
}

bool AddFault(const std::string& text, BoardFaults& faults, std::string& error) {
    std::size_t colon = text.find(':');
    std::string name = text.substr(0, colon);
    std::string argument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (name == "reset-at" || name == "hangup-after") {
        auto count = ParseOptionNumber(argument, 1000000);
        if (count && *count != 0) {
            (name == "reset-at" ? faults.resetAnsweredAt : faults.hangUpAfter) =
                static_cast<unsigned>(*count);
            return true;
        }
    } else if (std::size_t slash = argument.find('/');
               name == "pieces" && slash != std::string::npos) {
        auto size = ParseOptionNumber(argument.substr(0, slash), 255);
        auto gap = ParseOptionNumber(argument.substr(slash + 1), 1000);
        // A size of 0 is refused because the sender steps through its output by this size and
        // would never get to the end. A gap of 0 is allowed.
        if (size && *size != 0 && gap) {
            faults.pieces = Pieces{static_cast<unsigned>(*size), static_cast<unsigned>(*gap)};
            return true;
        }
    } else if (auto chatter = ChatterNamed(name)) {
        auto period = ParseOptionNumber(argument, 60000);
        if (period && *period != 0) {
            faults.chatter = Chatter{*chatter, static_cast<unsigned>(*period)};
            return true;
        }
    } else if (auto kind = KindNamed(name)) {
        CommandFault fault{};
        if (ParseCommandFault(*kind, argument, fault)) {
            faults.commandFaults.push_back(fault);
            return true;
        }
    }
    // Every branch that did not return true ends here, as does an unknown name.
    error = "malformed fault \"" + text + "\"";
    return false;
}
