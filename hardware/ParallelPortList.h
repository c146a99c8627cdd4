#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A parallel port the kernel's parport layer knows: its ppdev device and its I/O base.
struct ParallelPortEntry {
    int number = 0;
    std::string devicePath;
    std::uint32_t baseAddress = 0;
};

// Where the kernel describes its ports and where their device files are; tests name others.
struct ParallelPortRoots {
    std::string procParport = "/proc/sys/dev/parport";
    std::string dev = "/dev";
};

// The ports in number order; none when the parport layer is not loaded.
std::vector<ParallelPortEntry> ListParallelPorts(const ParallelPortRoots& roots = {});

// The port whose base address is the given one; when none has it, the port at the place the
// base address has among the LPT1..LPT3 addresses (0x378, 0x278, 0x3BC), so that parallel
// cards at other addresses serve as LPT1 onwards.
std::optional<ParallelPortEntry> FindParallelPort(std::uint32_t baseAddress,
                                                  const ParallelPortRoots& roots = {});
