/*
 * Translates configured connector pins into register bits through one constant table and checks
 * that a cable's pins can carry their signals. ValidateCable works on pin numbers alone and edits
 * the cable in place, while ResolvedSignal returns a copy with register, mask, direction and
 * polarity filled in. The pin predicates test the range before indexing the table, so any integer
 * may be passed as a pin.
 */
#include "hardware/CableSignals.h"

#include <array>
#include <utility>

namespace {

struct PinDescription {
    PortRegister portRegister;
    std::uint32_t mask;
    bool output;
    bool inverted;
};

constexpr PortRegister kData = PortRegister::Data;
constexpr PortRegister kStatus = PortRegister::Status;
constexpr PortRegister kControl = PortRegister::Control;

// DB-25 pins 1 to 17; index 0 is "not connected". The port hardware inverts BUSY (pin 11) and
// nStrobe, nAutoFeed and nSelectIn (pins 1, 14, 17) between register and pin.
constexpr std::array<PinDescription, 18> kParallelPinTable{{
    {PortRegister::None, 0, false, false},
    {kControl, 0x01, true, true},
    {kData, 0x01, true, false},
    {kData, 0x02, true, false},
    {kData, 0x04, true, false},
    {kData, 0x08, true, false},
    {kData, 0x10, true, false},
    {kData, 0x20, true, false},
    {kData, 0x40, true, false},
    {kData, 0x80, true, false},
    {kStatus, 0x40, false, false},
    {kStatus, 0x80, false, true},
    {kStatus, 0x20, false, false},
    {kStatus, 0x10, false, false},
    {kControl, 0x02, true, true},
    {kStatus, 0x08, false, false},
    {kControl, 0x04, true, false},
    {kControl, 0x08, true, true},
}};

bool IsPin(int pin) {
    return pin >= 1 && pin <= 17;
}

bool IsOutputPin(int pin) {
    return IsPin(pin) && kParallelPinTable[pin].output;
}

// Pin 0 is neither input nor output, though its table entry has output false; the range test rules
// it out.
bool IsInputPin(int pin) {
    return IsPin(pin) && !kParallelPinTable[pin].output;
}

// A valid pair has one output and one input pin, the output one first.
bool OrderLoopBack(JtagSignal& out, JtagSignal& in) {
    // Equal answers mean two outputs or two inputs, which cannot form a loop.
    if (!IsPin(out.pin) || !IsPin(in.pin) || IsOutputPin(out.pin) == IsOutputPin(in.pin)) {
        out = {};
        in = {};
        return false;
    }
    if (!IsOutputPin(out.pin))
        std::swap(out, in);
    return true;
}

} // namespace

CableSignals DefaultCable() {
    CableSignals cable;
    cable.tms.pin = 4;
    cable.tck.pin = 3;
    cable.tdi.pin = 2;
    cable.tdo.pin = 13;
    cable.detectOut.pin = 8;
    cable.detectIn.pin = 10;
    return cable;
}

JtagSignal ResolvedSignal(const JtagSignal& signal) {
    // The copy keeps the configured pin and invert flag, even when the pin resolves to no
    // register.
    JtagSignal resolved = signal;
    if (!IsPin(signal.pin)) {
        resolved.portRegister = PortRegister::None;
        resolved.mask = 0;
        resolved.output = false;
        resolved.inverted = false;
        return resolved;
    }
    const PinDescription& pin = kParallelPinTable[signal.pin];
    resolved.portRegister = pin.portRegister;
    resolved.mask = pin.mask;
    resolved.output = pin.output;
    // Two inversions cancel: pin 11 is inverted by the port, so invert = true gives false and
    // invert = false gives true.
    resolved.inverted = signal.invert != pin.inverted;
    return resolved;
}

bool ValidateCable(CableSignals& cable, std::uint32_t baseAddress) {
    if (!IsOutputPin(cable.tms.pin) || !IsOutputPin(cable.tck.pin) || !IsOutputPin(cable.tdi.pin) ||
        !IsInputPin(cable.tdo.pin))
        return false;
    // OrderLoopBack stands first so that the pair is put in order or cleared whatever the base
    // address is.
    if (!OrderLoopBack(cable.detectOut, cable.detectIn) && baseAddress == 0)
        return false;
    // The result is ignored because the second pair is optional; a bad one is just cleared.
    OrderLoopBack(cable.secondDetectOut, cable.secondDetectIn);
    if (!IsOutputPin(cable.power.pin))
        cable.power = {};
    if (!IsOutputPin(cable.spare.pin))
        cable.spare = {};
    return true;
}
