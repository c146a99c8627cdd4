#include "JtagDriverChoice.h"

#include "DirectPortDriver.h"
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
    error = kind == "remote_bitbang" ? "remote_bitbang needs one address, HOST:PORT or a path"
                                     : "unknown JTAG driver \"" + choice + "\"";
    return nullptr;
}
