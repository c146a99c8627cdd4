#include "ui/PortListEntries.h"

#include <algorithm>
#include <cctype>

namespace {

// The characters are taken as unsigned because tolower is undefined for negative values, which
// bytes beyond ASCII could otherwise give.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

std::vector<PortListEntry> PortListEntries(const std::vector<SerialPortEntry>& serialPorts) {
    std::vector<PortListEntry> entries;
    for (const SerialPortEntry& port : serialPorts)
        entries.push_back(
            {port.path, MakePortSelection(PortType::Serial, 0), port.path, port.description});
    // The JTAG number counts from 0, so LPT1 is 0 and LPT3 is 2; sorting does not change it.
    entries.push_back({"JTAG (LPT1 0x378)", MakePortSelection(PortType::Jtag, 0), {}, {}});
    entries.push_back({"JTAG (LPT2 0x278)", MakePortSelection(PortType::Jtag, 1), {}, {}});
    entries.push_back({"JTAG (LPT3 0x3BC)", MakePortSelection(PortType::Jtag, 2), {}, {}});
    entries.push_back({"JTAG Script File (SVF)", MakePortSelection(PortType::Svf, 0), {}, {}});
    entries.push_back({"Script File", MakePortSelection(PortType::Script, 0), {}, {}});
    // Stable, so entries whose texts differ only in case keep the order they were added in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return LessIgnoringCase(a.text, b.text); });
    // Replaces the 0 given to serial entries above: /dev/ttyUSB0 and /dev/ttyS0, passed in that
    // order, end up as 1 and 0.
    for (std::size_t place = 0; place < entries.size(); ++place) {
        if (PortTypeOf(entries[place].selection) == static_cast<std::uint16_t>(PortType::Serial))
            entries[place].selection =
                MakePortSelection(PortType::Serial, static_cast<std::uint16_t>(place));
    }
    return entries;
}
