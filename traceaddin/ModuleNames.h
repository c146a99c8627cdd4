#pragma once

#include <array>

// The trace module names by module number, as the target's driver numbers its modules.
inline constexpr int ModuleCount = 49;
extern const std::array<const char*, ModuleCount> ModuleNames;
