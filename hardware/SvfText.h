#pragma once

#include <cstdint>
#include <string>

// The hex digits of a scan of bits bits as SVF (and OpenOCD's Tcl scans after 0x) write it:
// the most significant digit first, bit 0 in the last one, no digit for bits beyond the scan.
std::string SvfHex(std::uint64_t value, int bits);
