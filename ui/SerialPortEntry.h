#pragma once

#include <functional>
#include <string>
#include <vector>

// A serial port the dialog can offer: its device path (/dev/ttyUSB0), which is also the text
// of its entry, and what is known about the device, shown as the entry's tooltip.
struct SerialPortEntry {
    std::string devicePath;
    std::string description;
};

// Lists the serial ports once, when the dialog fills its port list.
using SerialPortLister = std::function<std::vector<SerialPortEntry>()>;
