#pragma once

#include <string>

// How Corvane reaches the JTAG cable's parallel port: "ppdev", "direct",
// "remote_bitbang ADDRESS" or "openocd HOST:PORT" (see JtagDriverChoice.h).
inline constexpr const char* JtagDriverValue = "JTAG Driver";
inline constexpr const char* JtagDriverVariable = "TALVIX_JTAG_DRIVER";

// The choice that holds: the command line's, else the environment variable's, else the
// setting's; empty means the default, ppdev.
std::string ChosenJtagDriver(const std::string& commandLine = {});

// The cable on the parallel port, by name: "default", "wiggler" or "dlc5" (see JtagCables.h).
inline constexpr const char* JtagCableValue = "JTAG Cable";

// The command line's choice, else the setting's; empty means the default cable.
std::string ChosenJtagCable(const std::string& commandLine = {});
