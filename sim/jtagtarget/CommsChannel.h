#pragma once

#include <cstdint>

// The debug comms channel: a word each way between the core (MRC/MCR to coprocessor 14) and
// the debugger (EmbeddedICE registers 4 and 5 on scan chain 2). R is set by the debugger's
// write of the data register and cleared when the core takes the word; W is set by the core's
// write and cleared by the debugger's read. A word written while its flag is still set
// overwrites the one waiting and the flag stays set; such overruns are counted.
class CommsChannel {
  public:
    static constexpr std::uint32_t kReadFull = 1, kWriteFull = 2, kVersion1 = 1u << 28;

    // Bits 31:28 the EmbeddedICE version, bit 1 W, bit 0 R; reading changes nothing.
    std::uint32_t Control() const {
        return kVersion1 | (writeFull_ ? kWriteFull : 0) | (readFull_ ? kReadFull : 0);
    }

    // The core's side.
    std::uint32_t CoreRead() {
        readFull_ = false;
        return toCore_;
    }
    void CoreWrite(std::uint32_t word) {
        overruns_ += writeFull_ ? 1 : 0;
        toDebugger_ = word;
        writeFull_ = true;
    }
    // The debugger's side.
    std::uint32_t DebuggerRead() {
        writeFull_ = false;
        return toDebugger_;
    }
    void DebuggerWrite(std::uint32_t word) {
        overruns_ += readFull_ ? 1 : 0;
        toCore_ = word;
        readFull_ = true;
    }

    std::uint64_t Overruns() const { return overruns_; }

  private:
    std::uint32_t toCore_ = 0, toDebugger_ = 0;
    bool readFull_ = false, writeFull_ = false;
    std::uint64_t overruns_ = 0;
};
