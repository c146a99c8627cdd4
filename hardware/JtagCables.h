#pragma once

#include "hardware/CableSignals.h"

#include <cstdint>
#include <string>

// A JTAG cable for the parallel port: its signals' pins and the levels of the port's data and
// control registers while it is powered and after.
struct JtagCable {
    const char* name;
    CableSignals wiring;
    std::uint32_t powerOnData;
    std::uint32_t powerOnControl;
    std::uint32_t powerOffData;
    std::uint32_t powerOffControl;
};

// The cables the setting "JTAG Cable" and corvane-cli --jtag-cable name.
inline constexpr const char* kJtagCableHelp =
    "default (TDI pin 2, TCK 3, TMS 4, TDO 13, pin 8 looped back to pin 10), wiggler "
    "(TMS pin 3, TCK 4, TDI 5, TDO 11; nSRST pin 2 and nTRST pin 6 held high, buffer power "
    "on pin 9), or dlc5 (Parallel Cable III style: TDI pin 2, TCK 3, TMS 4, TDO 13, pin 6 "
    "high)";

const JtagCable& DefaultJtagCable();
// The cable of that name; the default one for an empty name, null for an unknown one.
const JtagCable* FindJtagCable(const std::string& name);
