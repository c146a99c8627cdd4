#pragma once

#include "ConfigurationModel.h"
#include "PortType.h"

#include <cstdint>
#include <string>

// The user's choices, taken from the dialog at the start of each operation. The flash type is
// the engine's own copy for the whole operation.
struct OperationParameters {
    bool autoMuxCs = false;
    std::string hexFileName;
    PortSelection portSelection = MakePortSelection(PortType::Serial, 1);
    std::uint8_t sequenceIndex = 0;
    FlashType flashType;
};
