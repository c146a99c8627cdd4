#pragma once

#include "hardware/CoreWorkWait.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class CARM7TDMI;

// The CRC-32 of memory computed on the core by code of ours in the board's RAM, so that a
// verify reads nothing back where the memory holds what the host expects. The CRC is the one
// without reflection: polynomial 04C11DB7h, start FFFFFFFFh, no final XOR.
class Arm7Checksum {
  public:
    static std::uint32_t CodeBytes();

    Arm7Checksum(CARM7TDMI& arm, std::uint32_t codeAddress) : arm_(arm), code_(codeAddress) {}

    // The CRC of count bytes (at least 1) from address on; nothing when the core did not
    // report it or stop answered true.
    std::optional<std::uint32_t> OnCore(std::uint32_t address, std::uint32_t count,
                                        const std::function<bool()>& stop);

  private:
    bool LoadCode();

    CARM7TDMI& arm_;
    std::uint32_t code_;
    bool loaded_ = false;
    CoreWorkWait wait_;
};

// The same CRC on the host.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
