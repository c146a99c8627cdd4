#include "logger/LevelNames.h"

#include <array>

namespace {

// Severity 7 is "Cosole (7)" in the setup dialog, a slip that a column of names would repeat
// on every line.
constexpr std::array<std::string_view, 8> SeverityNames = {
    "", "Init", "Information", "Warning", "Error", "Fatal Error", "SM", "Console"};

} // namespace

std::string_view LevelName(int level) {
    if (level == AddInLevel)
        return "Add-in";
    if (level == HostLevel)
        return "Host";
    if (level > 0 && level < static_cast<int>(SeverityNames.size()))
        return SeverityNames[static_cast<std::size_t>(level)];
    return {};
}

std::string LevelText(int level) {
    std::string_view name = LevelName(level);
    return name.empty() ? std::to_string(level) : std::string(name);
}
