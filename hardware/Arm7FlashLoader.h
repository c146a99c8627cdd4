#pragma once

#include "hardware/CoreWorkWait.h"
#include "hardware/JtagWorkArea.h"

#include <cstdint>
#include <functional>
#include <span>

class CARM7TDMI;

// Programs the flash through code of ours in the board's RAM: the words of a block travel
// through the comms channel, streamed without a TDO read between them, into a buffer; the core
// then programs each in unlock-bypass mode and data-polls it at its own speed, and reports the
// block's end, or the word that failed, through the comms channel. The flash must be in
// unlock-bypass mode; the core halted in ARM state.
class Arm7FlashLoader {
  public:
    // The largest block, in 16-bit words.
    static constexpr std::uint32_t kMaxWords = 128;
    // Code and buffer.
    static std::uint32_t NeededBytes();

    Arm7FlashLoader(CARM7TDMI& arm, JtagWorkArea area) : arm_(arm), area_(area) {}

    enum class Outcome { Done, Failed, NoAnswer, Stopped };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        // Where a word failed, and what the flash last read there.
        std::uint32_t address = 0;
        std::uint16_t read = 0;
    };
    // Up to kMaxWords words from address on (halfword-aligned); the wait for the core's report
    // ends early, the core halted, once stop answers true.
    Result Program(std::uint32_t address, std::span<const std::uint16_t> words,
                   const std::function<bool()>& stop);

  private:
    bool LoadCode();
    Result Report(std::uint32_t address, std::size_t count, const std::function<bool()>& stop);

    CARM7TDMI& arm_;
    JtagWorkArea area_;
    bool loaded_ = false;
    CoreWorkWait wait_;
};
