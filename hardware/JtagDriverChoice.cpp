#include "hardware/JtagDriverChoice.h"

#include "hardware/BitbangJtagDriver.h"
#include "hardware/DirectPortDriver.h"
#include "hardware/OpenOcdJtagDriver.h"
#include "hardware/PpdevPortDriver.h"
#include "hardware/RemoteBitbangPortDriver.h"
#include "hardware/StreamConnect.h"

#include <sstream>

std::unique_ptr<JtagDriver> MakeJtagDriver(const std::string& choice, std::string& error) {
    std::istringstream words(choice);
    std::string kind, address, extra;
    words >> kind >> address >> extra;
    if ((kind.empty() || kind == "ppdev" || kind == "direct") && address.empty()) {
        if (kind == "direct")
            return std::make_unique<BitbangJtagDriver>(std::make_unique<DirectPortDriver>());
        return std::make_unique<BitbangJtagDriver>(std::make_unique<PpdevPortDriver>());
    }
    if (kind == "remote_bitbang" && !address.empty() && extra.empty())
        return std::make_unique<BitbangJtagDriver>(
            std::make_unique<RemoteBitbangPortDriver>(address));
    // OpenOCD's Tcl server listens on a TCP port; without one the address would be taken for
    // a socket path and fail only once the operation starts.
    if (kind == "openocd" && IsHostAndPort(address) && extra.empty())
        return std::make_unique<OpenOcdJtagDriver>(address);
    if (kind == "remote_bitbang")
        error = "remote_bitbang needs one address, HOST:PORT or a path";
    else if (kind == "openocd")
        error = "openocd needs one address, the HOST:PORT of its Tcl server (OpenOCD's "
                "tcl_port, 6666 unless its configuration says otherwise)";
    else
        error = "unknown JTAG driver \"" + choice + "\"";
    return nullptr;
}
