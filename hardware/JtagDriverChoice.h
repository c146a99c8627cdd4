#pragma once

#include "hardware/JtagDriver.h"

#include <memory>
#include <string>

// How the JTAG cable's parallel port is reached, as the setting "JTAG Driver", the
// environment variable TALVIX_JTAG_DRIVER and corvane-cli --jtag-driver name it: "ppdev"
// (the default), "direct", "remote_bitbang ADDRESS", or "openocd HOST:PORT" (any adapter
// through a running OpenOCD's Tcl server, in place of the cable).
inline constexpr const char* kJtagDriverHelp =
    "ppdev (the default: /dev/parportN), direct (port I/O, root only), or remote_bitbang "
    "HOST:PORT or remote_bitbang SOCKET-PATH (a remote_bitbang server such as "
    "corvane-sim-target), or openocd HOST:PORT (any adapter through a running OpenOCD's Tcl "
    "server, OpenOCD on this machine with a bare TAP and no target)";

// The driver the text names, or null with a reason in error. An empty text is ppdev.
std::unique_ptr<JtagDriver> MakeJtagDriver(const std::string& choice, std::string& error);
