#include "hardware/SvfFilePort.h"

#include "hardware/SvfText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kInstructionBits = 4;
constexpr int kMaxScanBits = 64;

std::uint64_t Bits(int count, const std::uint32_t* in) {
    if (!in)
        return 0;
    std::uint64_t value = in[0];
    if (count > 32)
        value |= std::uint64_t{in[1]} << 32;
    return count < kMaxScanBits ? value & ((std::uint64_t{1} << count) - 1) : value;
}

std::string Scan(const char* command, int count, std::uint64_t in) {
    return std::string(command) + " " + std::to_string(count) + " TDI(" + SvfHex(in, count) + ")";
}

} // namespace

int SvfFilePort::Open(int) {
    text_.clear();
    endIr_.clear();
    endDr_.clear();
    failed_ = false;
    char frequency[64];
    std::snprintf(frequency, sizeof(frequency), "FREQUENCY %.0f HZ;\n", frequency_);
    text_ = "! Waits are counted in TCK clocks at this frequency.\n";
    text_ += frequency;
    text_ += "TRST OFF;\n";
    return 1;
}

int SvfFilePort::Start() {
    text_ += "STATE RESET;\nSTATE IDLE;\n";
    return 1;
}

// The player keeps the end states until told otherwise: a statement only when one changes.
void SvfFilePort::EndState(const char* command, const char* state, std::string& current) {
    if (current == state)
        return;
    current = state;
    text_ += std::string(command) + " " + state + ";\n";
}

// A scan that does not end in Run-Test/Idle rests in Pause-IR, from where the player's next
// DR scan passes Update-IR and no Run-Test/Idle.
void SvfFilePort::ScanIR(std::uint32_t instruction, bool toIdle) {
    EndState("ENDIR", toIdle ? "IDLE" : "IRPAUSE", endIr_);
    text_ += Scan("SIR", kInstructionBits, instruction & 0xF) + ";\n";
}

// From Pause-DR the player's next DR scan would skip Update-DR, so every DR scan ends in
// Run-Test/Idle; its one TCK there clocks a core only on its instruction chain, whose scans go
// to Run-Test/Idle anyway.
void SvfFilePort::ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool) {
    if (count <= 0)
        return;
    if (out || count > kMaxScanBits) {
        failed_ = true;
        return;
    }
    EndState("ENDDR", "IDLE", endDr_);
    text_ += Scan("SDR", count, Bits(count, in)) + ";\n";
}

void SvfFilePort::IdleClock() {
    text_ += "RUNTEST 1 TCK;\n";
}

void SvfFilePort::WaitClocks(std::uint64_t clocks) {
    ScanIR(kBypass, true);
    text_ += "RUNTEST " + std::to_string(clocks) + " TCK;\n";
}

std::uint64_t SvfFilePort::ClocksFor(double seconds) const {
    double clocks = std::ceil(seconds * frequency_);
    return clocks < 1 ? 1 : static_cast<std::uint64_t>(clocks);
}

// TDO and MASK are written together each time: a scan without TDO would clear the player's
// remembered mask.
void SvfFilePort::ScanDRChecked(int count, std::uint64_t in, const DrCheck& check, DrCapture& out,
                                bool) {
    std::uint64_t mask = check.mask | check.assumedMask;
    std::uint64_t passed = (check.expected & check.mask) | (check.assumed & check.assumedMask);
    EndState("ENDDR", "IDLE", endDr_);
    text_ += Scan("SDR", count, in) + " TDO(" + SvfHex(passed & mask, count) + ") MASK(" +
             SvfHex(mask, count) + ");\n";
    out.words[0] = static_cast<std::uint32_t>(passed);
    out.words[1] = static_cast<std::uint32_t>(passed >> 32);
}

void SvfFilePort::Note(const std::string& text) {
    text_ += "! " + text + "\n";
}
