#pragma once

#include "SerialPortEntry.h"

#include <vector>

// Device paths the user names in the settings, separated by ';' (pseudo-terminals and adapters
// that enumeration does not find).
inline constexpr const char* ExtraPortsValue = "Extra Ports";

std::vector<SerialPortEntry> ExtraSerialPorts();
