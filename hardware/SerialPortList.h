#pragma once

#include <string>
#include <vector>

struct SerialPortEntry {
    std::string path;
    std::string description;
};

// The serial ports the system enumerates, in natural order of their paths (ttyS2 before
// ttyS10), followed by those extra device paths (a simulated board's pty, a by-id link) that
// exist and are not already listed, in the order given. An extra path that is a link is
// described by the device it leads to.
std::vector<SerialPortEntry> ListSerialPorts(const std::vector<std::string>& extraPaths = {});

// Natural order: runs of digits compare by their value.
bool PortPathLess(const std::string& left, const std::string& right);
