#pragma once

#include "sim/jtagtarget/SimulatedTarget.h"

#include <cstddef>
#include <cstdint>
#include <string>

// OpenOCD's remote_bitbang protocol, server side: '0'-'7' set TCK, TMS and TDI, 'R' asks for
// TDO ('0' or '1' back at once), 'r'-'u' set TRST and SRST, 'Q' ends the session. Blink and
// every byte the protocol may add later are ignored.
class RemoteBitbang {
  public:
    RemoteBitbang(SimulatedTarget& target, bool tdoStuck) : target_(target), tdoStuck_(tdoStuck) {}

    // Handles the bytes and appends the replies; false once the client has said 'Q' (the
    // bytes after it are not handled).
    bool Feed(const std::uint8_t* data, std::size_t size, std::string& replies);

  private:
    SimulatedTarget& target_;
    bool tdoStuck_;
};
