#pragma once

#include <optional>
#include <string>

// What a terminal user should check when a progress line says the JTAG cable or its port could
// not be had, for the driver in use (portBusy: the driver found the port held by another);
// nothing for any other line.
std::optional<std::string> JtagHint(const std::string& progressLine,
                                    const std::string& driverChoice, bool portBusy);
