/*
 * Checks ListSerialPorts with good, missing, repeated and non-terminal extra paths, built from
 * pseudo-terminals and a temporary folder, and PortPathLess with pairs of device names.
 */
#include "hardware/SerialPortList.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/PtyPair.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SerialPortList, AddsExistingExtraPathsOnceInTheirGivenOrder) {
    PtyPair first, second;
    TempDir dir;
    std::filesystem::create_symlink(first.PortPath(), dir.File("board"));
    WriteWholeFile(dir.File("plain"), "");

    std::vector<SerialPortEntry> ports =
        ListSerialPorts({dir.File("board"), dir.File("missing"), second.PortPath(),
                         first.PortPath(), dir.File("plain")});

    std::vector<SerialPortEntry> extras;
    // The list may also hold the machine's own serial ports, so only paths from this test's places
    // are kept.
    for (const SerialPortEntry& port : ports)
        if (port.path.rfind("/dev/pts/", 0) == 0 || port.path.rfind(dir.Path().string(), 0) == 0)
            extras.push_back(port);
    // Two of five remain: missing does not exist, plain is an ordinary file, and first.PortPath()
    // is the device the board link already leads to.
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0].path, dir.File("board"));
    EXPECT_EQ(extras[0].description, first.PortPath());
    EXPECT_EQ(extras[1].path, second.PortPath());
    EXPECT_EQ(extras[1].description, "");
}

TEST(SerialPortList, OrdersPathsNaturally) {
    struct Case {
        const char* left;
        const char* right;
        bool less;
    };
    // Digit runs compare as numbers, so 2 comes before 10; equal paths are not less, as a strict
    // ordering needs.
    const Case cases[] = {
        {"/dev/ttyS2", "/dev/ttyS10", true},      {"/dev/ttyS10", "/dev/ttyS2", false},
        {"/dev/ttyACM0", "/dev/ttyS0", true},     {"/dev/ttyUSB1", "/dev/ttyUSB1", false},
        {"/dev/ttyUSB1", "/dev/ttyUSB1.1", true}, {"/dev/ttyS09", "/dev/ttyS10", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortPathLess(c.left, c.right), c.less) << c.left << " < " << c.right;
}

} // namespace
