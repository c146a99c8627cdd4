#pragma once

#include <string>
#include <string_view>

// The level of a log line as people read it: the severities as the setup dialog names them,
// and the add-in's own lines (level 10, the greeting and the link's notices).
inline constexpr int AddInLevel = 10;
// The host's own lines: what happened to a trace link.
inline constexpr int HostLevel = 11;

// The name of level, or empty for a level without one.
std::string_view LevelName(int level);
// The name, or the number for a level without a name.
std::string LevelText(int level);
