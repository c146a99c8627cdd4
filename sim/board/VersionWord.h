#pragma once

#include <cstdint>
#include <optional>

// The LMP subversion word a controller reports: minor in bits 0-6, major in bits 7-9, device
// family in bits 10-14, bit 15 clear. nullopt when a value does not fit its field.
std::optional<std::uint16_t> EncodeVersionWord(unsigned family, unsigned major, unsigned minor);

unsigned VersionWordFamily(std::uint16_t word);
unsigned VersionWordMajor(std::uint16_t word);
unsigned VersionWordMinor(std::uint16_t word);
