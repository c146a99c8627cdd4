#pragma once

#include "datafiles/ConfigurationModel.h"
#include "engine/PortType.h"
#include "hardware/JtagWorkArea.h"

#include <cstdint>
#include <string>

// The user's choices, taken from the dialog at the start of each operation. The flash type is
// the engine's own copy for the whole operation.
struct OperationParameters {
    bool autoMuxCs = false;
    std::string hexFileName;
    PortSelection portSelection = MakePortSelection(PortType::Serial, 1);
    // Serial ports are named by their device path (/dev/ttyUSB0); the selection's number is
    // then only the entry's place in the port list.
    std::string serialDevice;
    // The JTAG cable on the parallel port, by name (see JtagCables.h); empty for the default.
    std::string jtagCable;
    // RAM for the flash loader on a live JTAG port; without it (size 0) the host programs
    // each word itself.
    JtagWorkArea jtagWorkArea;
    // The TCK frequency an SVF file is written for, in Hz: its waits are counted in its clocks.
    double svfFrequency = 1e6;
    std::uint8_t sequenceIndex = 0;
    FlashType flashType;
};
