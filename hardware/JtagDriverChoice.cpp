#include "JtagDriverChoice.h"

#include "DirectPortDriver.h"
#include "OpenOcdPortDriver.h"
#include "PpdevPortDriver.h"
#include "RemoteBitbangPortDriver.h"

#include <sstream>

std::unique_ptr<PortDriver> MakeJtagDriver(const std::string& choice, std::string& error) {
    std::istringstream words(choice);
    std::string kind, address, extra;
    words >> kind >> address >> extra;
    if ((kind.empty() || kind == "ppdev" || kind == "direct") && address.empty()) {
        if (kind == "direct")
            return std::make_unique<DirectPortDriver>();
        return std::make_unique<PpdevPortDriver>();
    }
    if (kind == "remote_bitbang" && !address.empty() && extra.empty())
        return std::make_unique<RemoteBitbangPortDriver>(address);
    if (kind == "openocd" && !address.empty() && extra.empty())
        return std::make_unique<OpenOcdPortDriver>(address);
    if (kind == "remote_bitbang")
        error = "remote_bitbang needs one address, HOST:PORT or a path";
    else if (kind == "openocd")
        error = "openocd needs one address, the HOST:PORT of its Tcl server";
    else
        error = "unknown JTAG driver \"" + choice + "\"";
    return nullptr;
}
