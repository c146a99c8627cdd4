#include "hardware/SerialPortList.h"

#include "hardware/CSerialPort.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <libserialport.h>
#include <set>

namespace {

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    // A path that cannot be resolved stands for itself.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::vector<SerialPortEntry> EnumeratedPorts() {
    std::vector<SerialPortEntry> ports;
    sp_port** list = nullptr;
    // A failed enumeration gives an empty list, so the extra paths can still be offered.
    if (sp_list_ports(&list) != SP_OK)
        return ports;
    for (sp_port** port = list; *port; ++port) {
        const char* description = sp_get_port_description(*port);
        // The entry copies both strings, which must happen before the list is freed; a null
        // description becomes an empty one.
        ports.push_back({sp_get_port_name(*port), description ? description : ""});
    }
    sp_free_port_list(list);
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return PortPathLess(a.path, b.path);
    });
    return ports;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts(const std::vector<std::string>& extraPaths) {
    std::vector<SerialPortEntry> ports = EnumeratedPorts();
    std::set<std::string> devices;
    for (const SerialPortEntry& port : ports)
        devices.insert(ResolvedPath(port.path));
    for (const std::string& path : extraPaths) {
        std::string device = ResolvedPath(path);
        // Existence is checked first, so a missing path never enters the set. The insert also
        // catches two extra paths that lead to the same device.
        if (!CSerialPort::PortExists(path) || !devices.insert(device).second)
            continue;
        ports.push_back({path, device == path ? std::string() : device});
    }
    return ports;
}

bool PortPathLess(const std::string& left, const std::string& right) {
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            std::size_t endLeft = left.find_first_not_of("0123456789", i);
            std::size_t endRight = right.find_first_not_of("0123456789", j);
            endLeft = endLeft == std::string::npos ? left.size() : endLeft;
            endRight = endRight == std::string::npos ? right.size() : endRight;
            std::string a = left.substr(i, endLeft - i), b = right.substr(j, endRight - j);
            // With leading zeros gone, the longer run is the larger number, so no conversion can
            // overflow: "2" against "10" is decided by length 1 < 2. A run of zeros becomes empty
            // and sorts lowest.
            a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
            b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
            if (a.size() != b.size())
                return a.size() < b.size();
            if (a != b)
                return a < b;
            i = endLeft;
            j = endRight;
        } else {
            if (left[i] != right[j])
                return left[i] < right[j];
            ++i;
            ++j;
        }
    }
    // Reached when one path runs out: "ttyS" sorts before "ttyS1", while "ttyS01" and "ttyS1" both
    // have nothing left and count as equal.
    return left.size() - i < right.size() - j;
}
