#pragma once

#include <string>

// Writes to path the OpenOCD configuration of the simulated target, a minimal ARM7TDMI on
// remote_bitbang at its HOST:PORT address; it halts by watchpoint, or by debug request when
// dbgrq is set.
void WriteSimTargetOpenOcdConfig(const std::string& path, const std::string& address,
                                 bool dbgrq = false);
