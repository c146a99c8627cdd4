#pragma once

#include <cstdint>
#include <string>

// What the engine knows of a device family, by the family code of its version word.
struct DeviceFamily {
    std::uint16_t code;
    const char* versionLine; // formatted with major and minor
    const char* bootLoader;  // empty: the family needs none
};

// The family of a code, or nothing for an unknown device.
const DeviceFamily* FindDeviceFamily(std::uint16_t code);
