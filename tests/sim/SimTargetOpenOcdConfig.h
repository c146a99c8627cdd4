#pragma once

#include <string>

// Writes to path the OpenOCD configuration of the simulated target, a minimal ARM7TDMI on
// remote_bitbang at its HOST:PORT address; it halts by watchpoint, or by debug request when
// dbgrq is set.
void WriteSimTargetOpenOcdConfig(const std::string& path, const std::string& address,
                                 bool dbgrq = false);

// The OpenOCD configuration of a bare TAP on the simulated target (no target, so nothing
// polls the core), its Tcl server on the loopback at tclPort.
void WriteBareTapOpenOcdConfig(const std::string& path, const std::string& address,
                               unsigned tclPort);

// The same target set up for OpenOCD's fastest ways: DCC downloads and fast memory access on,
// the flash as a cfi bank of two x8 chips on the 16-bit bus, and workAreaBytes of RAM at
// 0x00800000 for OpenOCD's loaders (0: none).
void WriteSimTargetLoaderConfig(const std::string& path, const std::string& address,
                                unsigned workAreaBytes);
