#include "hardware/JtagCables.h"

#include <array>

namespace {

CableSignals Signals(int tms, int tck, int tdi, int tdo) {
    CableSignals cable;
    cable.tms.pin = tms;
    cable.tck.pin = tck;
    cable.tdi.pin = tdi;
    cable.tdo.pin = tdo;
    return cable;
}

// The Macraigor Wiggler and its many clones: TDO on BUSY, which the port inverts; the resets
// are active low and stay released; data bit 7 powers the cable's buffer. No loop-back wire.
CableSignals WigglerSignals() {
    CableSignals cable = Signals(3, 4, 5, 11);
    cable.power.pin = 9;
    return cable;
}

// Xilinx Parallel Cable III and the DLC5: the default cable's JTAG pins, data bit 4 high, no
// loop-back wire.
const std::array<JtagCable, 3> kCables{{
    {"default", DefaultCable(), 0x10, 0x00, 0x10, 0x00},
    {"wiggler", WigglerSignals(), 0x91, 0x00, 0x11, 0x00},
    {"dlc5", Signals(4, 3, 2, 13), 0x10, 0x00, 0x10, 0x00},
}};

} // namespace

const JtagCable& DefaultJtagCable() {
    return kCables[0];
}

const JtagCable* FindJtagCable(const std::string& name) {
    if (name.empty())
        return &DefaultJtagCable();
    for (const JtagCable& cable : kCables) {
        if (name == cable.name)
            return &cable;
    }
    return nullptr;
}
