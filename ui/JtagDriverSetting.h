#pragma once

#include <string>

// How Corvane reaches the JTAG cable's parallel port: "ppdev", "direct" or
// "remote_bitbang ADDRESS" (see JtagDriverChoice.h).
inline constexpr const char* JtagDriverValue = "JTAG Driver";
inline constexpr const char* JtagDriverVariable = "TALVIX_JTAG_DRIVER";

// The choice that holds: the command line's, else the environment variable's, else the
// setting's; empty means the default, ppdev.
std::string ChosenJtagDriver(const std::string& commandLine = {});
