#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Debian's openocd driving the remote_bitbang target at HOST:PORT as an ARM7TDMI, with the
// given commands after init; returns everything it printed. The configuration is written into
// folder.
std::string RunOpenOcd(const std::string& folder, const std::string& address,
                       const std::vector<std::string>& commands);

// Debian's openocd playing the SVF file against the remote_bitbang target at HOST:PORT, as a
// bare TAP; everything it printed, then "exit N" with its exit status.
std::string PlaySvf(const std::string& folder, const std::string& address,
                    const std::string& svfFile);

// The values of mdw and mdh lines ("0x00000100: 34127856 9abcdef0"), in order.
std::vector<std::uint32_t> MemoryValues(const std::string& openOcdOutput);

// The seconds OpenOCD takes to dump size bytes from start into file, its start-up and
// shut-down (measured in a run without the dump) taken off.
double OpenOcdDumpSeconds(const std::string& folder, const std::string& address,
                          std::uint32_t start, std::uint32_t size, const std::string& file);
