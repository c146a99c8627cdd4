#include "engine/DeviceFamilies.h"

#include <algorithm>
#include <iterator>

namespace {

// A new code also needs a case in StartLoader, whose default fails.
constexpr DeviceFamily kFamilies[] = {
    {2, "Veltra Version %u.%.02u", "Vantorel.hex"},
    {3, "Veltra2 Version %u.%.02u", "Vantorel2.hex"},
    {4, "Veltra3 Version %u.%.02u", "Vantorel3.hex"},
    {5, "Quenby Version %u.%.02u", "Vantorel3.hex"},
    {6, "Sarvo Version %u.%.02u", "Vantorel_sarvo.hex"},
    {7, "Sarvo (Trio) Version %u.%.02u", "Vantorel_sarvo.hex"},
    {31, "BRIXA3 Version %u.%.02u", ""},
};

} // namespace

const DeviceFamily* FindDeviceFamily(std::uint16_t code) {
    auto family = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                               [code](const DeviceFamily& f) { return f.code == code; });
    // Points into the static table, so it stays valid and must not be freed.
    return family == std::end(kFamilies) ? nullptr : family;
}
