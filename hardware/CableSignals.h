#pragma once

#include <cstdint>

// The register a parallel-port pin belongs to.
enum class PortRegister { None, Data, Status, Control };

// One cable signal: configured as a DB-25 pin (0 = not connected) and an inversion flag, then
// resolved to its register, bit mask and direction.
struct JtagSignal {
    int pin = 0;
    bool invert = false;
    PortRegister portRegister = PortRegister::None;
    std::uint32_t mask = 0;
    bool output = false;
    // The configured inversion exclusive-or the pin's own.
    bool inverted = false;
};

struct CableSignals {
    JtagSignal tms, tck, tdi, tdo;
    JtagSignal detectOut, detectIn;
    JtagSignal secondDetectOut, secondDetectIn;
    JtagSignal power, spare;
};

// The cable every JTAG port loads: TMS pin 4, TCK pin 3, TDI pin 2, TDO pin 13, and pin 8
// looped back to pin 10 inside the cable.
CableSignals DefaultCable();

// The pin's place in the port; pin 0 or a pin outside 1..17 resolves to no register.
JtagSignal ResolvedSignal(const JtagSignal& signal);

// Checks the cable against the pin table: false when TMS, TCK and TDI are not output pins or
// TDO is not an input pin. Loop-back pairs that are not an output and an input pin are
// cleared (the first one makes the cable invalid only without a base address); a valid pair
// is put output first. Power and spare pins that are not outputs are cleared.
bool ValidateCable(CableSignals& cable, std::uint32_t baseAddress);
