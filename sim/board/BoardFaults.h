#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Misbehaviour a test asks the board for. A fault that replaces the answer (silence, a Hardware
// Error event, a status) also leaves the command undone; one that spoils the answer (a wrong
// indicator byte, a short answer, a repeated answer, fewer return bytes) spoils the answer of a
// command that was carried out.
// Others put events before the answer, as controllers may (a stray byte, a vendor event, a
// Hardware Error event, a no-op), or hold back the credit for the next command (until a no-op
// gives it, or for good).
enum class FaultKind {
    Silent,
    HardwareError,
    Status,
    BadIndicator,
    Short,
    Duplicate,
    ShortData,
    Stray,
    Vendor,
    ErrorBefore,
    NoOp,
    NoCredit,
    NeverCredit,
    Vanish
};

struct CommandFault {
    FaultKind kind;
    std::uint16_t opcode;
    std::uint8_t value =
        0; // the status (Status), the return bytes kept (ShortData), the byte (Stray)
    unsigned occurrence = 0; // only at this occurrence of the opcode (1 = first); 0 = every one
};

// Output nobody asked for, from the start, as a board running its application gives it.
enum class ChatterKind { Heartbeat, Noise, VendorEvents };
struct Chatter {
    ChatterKind kind;
    unsigned periodMs;
};

// Output cut into pieces with a pause after each, as some USB-serial adapters deliver it.
struct Pieces {
    unsigned size;
    unsigned gapMs;
};

struct BoardFaults {
    std::vector<CommandFault> commandFaults;
    unsigned resetAnsweredAt = 1; // HCI_Reset gets no answer before this try
    unsigned hangUpAfter = 0;     // the line closes after this many commands; 0 = never
    std::optional<Chatter> chatter;
    std::optional<Pieces> pieces;

    // The fault for the given occurrence of an opcode, if any.
    std::optional<CommandFault> For(std::uint16_t opcode, unsigned occurrence) const;
};

// Adds one --fault form to the faults; false (and a reason) when it is malformed:
//   reset-at:N  silent:OP[@N]  hardware-error:OP[@N]  bad-indicator:OP[@N]  short:OP[@N]
//   status:OP=SS[@N]  duplicate:OP[@N]  short-data:OP=COUNT[@N]  stray:OP=BB[@N]
//   vendor:OP[@N]  error-before:OP[@N]  no-op:OP[@N]  no-credit:OP[@N]  never-credit:OP[@N]
//   vanish:OP=K[@N]  hangup-after:N  heartbeat:MS  noise:MS  vendor-events:MS
//   pieces:SIZE/MS
bool AddFault(const std::string& text, BoardFaults& faults, std::string& error);
