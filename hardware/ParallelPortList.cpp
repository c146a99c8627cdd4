#include "hardware/ParallelPortList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::array<std::uint32_t, 3> kLptBases = {0x378, 0x278, 0x3BC};

// "parportN" gives N; other entries ("default") are not ports.
std::optional<int> PortNumber(const std::string& name) {
    if (!name.starts_with("parport") || name.size() == 7)
        return std::nullopt;
    int number = 0;
    auto [end, error] = std::from_chars(name.data() + 7, name.data() + name.size(), number);
    // The number must reach the end of the name: "parport0x" stops at the x and is refused.
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return number;
}

// base-addr holds two decimal numbers separated by a tab; the first is the base.
std::optional<std::uint32_t> BaseAddress(const std::filesystem::path& file) {
    std::ifstream in(file);
    unsigned long base = 0;
    // x86 port addresses have 16 bits, so a larger number is no usable base.
    if (!(in >> base) || base > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint32_t>(base);
}

} // namespace

std::vector<ParallelPortEntry> ListParallelPorts(const ParallelPortRoots& roots) {
    std::vector<ParallelPortEntry> ports;
    // With an error code passed, a missing directory gives an empty range instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(roots.procParport, error)) {
        std::optional<int> number = PortNumber(entry.path().filename().string());
        std::optional<std::uint32_t> base =
            number ? BaseAddress(entry.path() / "base-addr") : std::nullopt;
        if (base)
            ports.push_back({*number, roots.dev + "/parport" + std::to_string(*number), *base});
    }
    // Directory order is unspecified, and the choice by place in FindParallelPort depends on this
    // order.
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return ports;
}

std::optional<ParallelPortEntry> FindParallelPort(std::uint32_t baseAddress,
                                                  const ParallelPortRoots& roots) {
    std::vector<ParallelPortEntry> ports = ListParallelPorts(roots);
    auto same = std::find_if(ports.begin(), ports.end(),
                             [&](const auto& port) { return port.baseAddress == baseAddress; });
    if (same != ports.end())
        return *same;
    // With a single card at 0xD010, 0x378 has place 0 and gets that card, while 0x278 has place 1,
    // past the end of the list, and gets nothing.
    auto lpt = std::find(kLptBases.begin(), kLptBases.end(), baseAddress);
    auto place = static_cast<std::size_t>(lpt - kLptBases.begin());
    if (lpt == kLptBases.end() || place >= ports.size())
        return std::nullopt;
    return ports[place];
}
