// The hint corvane-cli adds when the JTAG cable or its port cannot be had names what to check
// for the driver in use.
#include "ui/JtagHints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

// Each row pairs an error line and a driver text with a fragment of the expected hint, so the
// wording around the fragment can change freely.
TEST(JtagHintTest, NamesWhatToCheckForTheDriverInUse) {
    struct Case {
        const char* line;
        const char* driver;
        const char* mentioned;
        bool portBusy = false;
    };
    // Rows without a fourth value have portBusy false. The remote_bitbang row with two spaces
    // checks that the address is cut out without blanks, and the row with no address expects
    // general wording instead.
    for (const Case& c :
         {Case{"ERROR - Parallel port access.", "", "parport_pc and ppdev"},
          Case{"ERROR - Parallel port access.", "ppdev", "group lp"},
          Case{"ERROR - Parallel port access.", "ppdev", "no other program holds the port"},
          Case{"ERROR - Parallel port access.", "direct", "root"},
          Case{"ERROR - Parallel port access.", "remote_bitbang  host:3335",
               "listens at host:3335,"},
          Case{"ERROR - Parallel port access.", "remote_bitbang", "listens at its address,"},
          Case{"ERROR - Parallel port access.", "openocd 127.0.0.1:6666",
               "Tcl server at 127.0.0.1:6666 and a bare TAP"},
          Case{"ERROR - Parallel port access.", "ppdev", "sudo modprobe -r lp", true},
          Case{"ERROR - Parallel port access.", "", "printer driver lp", true},
          Case{"ERROR - Cable not detected.", "ppdev", "pin 8 to pin 10"}}) {
        SCOPED_TRACE(std::string(c.line) + " with " + c.driver);
        std::optional<std::string> hint = JtagHint(c.line, c.driver, c.portBusy);
        // Reading an empty optional is undefined, so the test stops here if there is no hint.
        ASSERT_TRUE(hint.has_value());
        EXPECT_THAT(*hint, HasSubstr(c.mentioned));
    }
    // Errors that are not about the port or the cable get no hint, even when the port is busy.
    EXPECT_FALSE(JtagHint("ERROR - Cannot access ARM.", "ppdev", false).has_value());
    EXPECT_FALSE(JtagHint("Operation failed", "ppdev", true).has_value());
}

} // namespace
