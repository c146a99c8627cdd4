/*
 * Turns JTAG scans into remote_bitbang characters and feeds them directly to the target's session.
 * ScanIr and ScanDr walk the TAP to its shift state and Shift moves the bits, all by way of Clock.
 * The TAP keeps its state between calls, so each scan relies on where the last one ended.
 */
#include "tests/sim/BitbangCable.h"

std::string BitbangCable::Send(const std::string& bytes) {
    std::string replies;
    session_.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), replies);
    return replies;
}

bool BitbangCable::Clock(bool tms, bool tdi) {
    // TMS counts 2 and TDI 1, and adding 4 raises TCK: TMS alone sends '2', 'R', '6'.
    char low = static_cast<char>('0' + (tms ? 2 : 0) + (tdi ? 1 : 0));
    std::string reply = Send(std::string{low, 'R', static_cast<char>(low + 4)});
    return reply == "1";
}

void BitbangCable::ResetToIdle() {
    for (int i = 0; i < 5; ++i)
        Clock(true);
    Clock(false);
}

std::uint64_t BitbangCable::Shift(unsigned bits, std::uint64_t value) {
    std::uint64_t out = 0;
    // Bits travel lowest first. The last one goes with TMS high, which moves the TAP to Exit1.
    for (unsigned i = 0; i < bits; ++i)
        out |= std::uint64_t{Clock(i + 1 == bits, (value >> i) & 1)} << i;
    return out;
}

std::uint64_t BitbangCable::ScanIr(std::uint8_t instruction, bool toIdle) {
    Clock(true);  // Select-DR-Scan
    Clock(true);  // Select-IR-Scan
    Clock(false); // Capture-IR
    Clock(false); // Shift-IR
    std::uint64_t out = Shift(4, instruction);
    Clock(true); // Update-IR
    if (toIdle)
        Clock(false);
    return out;
}

std::uint64_t BitbangCable::ScanDr(unsigned bits, std::uint64_t value, bool toIdle) {
    Clock(true);  // Select-DR-Scan
    Clock(false); // Capture-DR
    Clock(false); // Shift-DR
    std::uint64_t out = Shift(bits, value);
    Clock(true); // Update-DR
    if (toIdle)
        Clock(false);
    return out;
}
