#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Misbehaviour a test asks the board for. A fault that replaces the answer (silence, a Hardware
// Error event, a status) also leaves the command undone; one that spoils the answer (a wrong
// indicator byte, a short answer) spoils the answer of a command that was carried out.
enum class FaultKind { Silent, HardwareError, Status, BadIndicator, Short };

struct CommandFault {
    FaultKind kind;
    std::uint16_t opcode;
    std::uint8_t status = 0; // for FaultKind::Status
    unsigned occurrence = 0; // only at this occurrence of the opcode (1 = first); 0 = every one
};

struct BoardFaults {
    std::vector<CommandFault> commandFaults;
    unsigned resetAnsweredAt = 1; // HCI_Reset gets no answer before this try
    unsigned hangUpAfter = 0;     // the line closes after this many commands; 0 = never

    // The fault for the given occurrence of an opcode, if any.
    std::optional<CommandFault> For(std::uint16_t opcode, unsigned occurrence) const;
};

// Adds one --fault form to the faults; false (and a reason) when it is malformed:
//   reset-at:N  silent:OP[@N]  hardware-error:OP[@N]  bad-indicator:OP[@N]  short:OP[@N]
//   status:OP=SS[@N]  hangup-after:N
bool AddFault(const std::string& text, BoardFaults& faults, std::string& error);
