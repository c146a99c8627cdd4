#pragma once

#include "engine/PortType.h"
#include "ui/SerialPortEntry.h"

#include <string>
#include <vector>

// One entry of the port list: its text, its item data, and for a serial port the device path
// and description.
struct PortListEntry {
    std::string text;
    PortSelection selection = 0;
    std::string devicePath;
    std::string description;
};

// The serial ports, the three JTAG cables and "Script File", in the order a sorted list control
// shows them: by text, ignoring case. A serial entry's number is its place in that list.
std::vector<PortListEntry> PortListEntries(const std::vector<SerialPortEntry>& serialPorts);
