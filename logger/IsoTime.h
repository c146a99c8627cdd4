#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A receive time as ISO 8601 in UTC with milliseconds, "2026-03-01T09:30:00.125Z": sortable,
// and read the same by people, jq and lnav wherever they are.
inline constexpr std::size_t IsoTimeSize = 24;

// Writes the IsoTimeSize characters for msSinceEpoch at out; the end of what was written.
char* WriteIsoTime(char* out, std::int64_t msSinceEpoch);
std::string IsoTime(std::int64_t msSinceEpoch);
