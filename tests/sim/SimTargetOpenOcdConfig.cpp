/*
 * Builds OpenOCD configurations as strings and writes each to the caller's path, for tests that
 * drive the simulated ARM7TDMI over remote_bitbang. All three writers start with the adapter lines
 * made from the target's address and declare the same TAP, sim.cpu. The bare-TAP variant stops
 * there and opens a Tcl server, while the other two add an arm7tdmi target with their own arm7_9
 * settings. Line order matters, because OpenOCD runs a configuration from top to bottom and a
 * target needs its TAP declared first.
 */
#include "tests/sim/SimTargetOpenOcdConfig.h"

#include "tests/common/TempDir.h"

namespace {

std::string RemoteBitbangLines(const std::string& address) {
    std::size_t colon = address.rfind(':');
    return "adapter driver remote_bitbang\nremote_bitbang host " + address.substr(0, colon) +
           "\nremote_bitbang port " + address.substr(colon + 1) + "\n";
}

} // namespace

void WriteBareTapOpenOcdConfig(const std::string& path, const std::string& address,
                               unsigned tclPort) {
    WriteWholeFile(path, RemoteBitbangLines(address) +
                             "transport select jtag\n"
                             "reset_config none\n"
                             "gdb_port disabled\n"
                             "telnet_port disabled\n"
                             "bindto 127.0.0.1\n"
                             "tcl_port " +
                             std::to_string(tclPort) +
                             "\n"
                             "jtag newtap sim cpu -irlen 4 -ircapture 0x1 -irmask 0xf "
                             "-expected-id 0x3f0f0f0f\n");
}

// With the gdb, telnet and Tcl servers disabled, runs side by side cannot collide on OpenOCD's
// default ports.
void WriteSimTargetOpenOcdConfig(const std::string& path, const std::string& address, bool dbgrq) {
    WriteWholeFile(path, RemoteBitbangLines(address) +
                             "reset_config none\n"
                             "gdb_port disabled\n"
                             "telnet_port disabled\n"
                             "tcl_port disabled\n"
                             "jtag newtap sim cpu -irlen 4 -ircapture 0x1 -irmask 0xf "
                             "-expected-id 0x3f0f0f0f\n"
                             "target create sim.cpu arm7tdmi -chain-position sim.cpu "
                             "-endian little\n"
                             "arm7_9 dbgrq " +
                             (dbgrq ? "enable" : "disable") +
                             "\n"
                             "arm7_9 fast_memory_access disable\n"
                             "arm7_9 dcc_downloads disable\n");
}

// The work-area line is a command of sim.cpu itself, so it has to follow target create. With
// -work-area-backup 0, OpenOCD does not restore the RAM its loaders overwrite.
void WriteSimTargetLoaderConfig(const std::string& path, const std::string& address,
                                unsigned workAreaBytes) {
    WriteWholeFile(path, RemoteBitbangLines(address) +
                             "reset_config none\n"
                             "gdb_port disabled\n"
                             "telnet_port disabled\n"
                             "tcl_port disabled\n"
                             "jtag newtap sim cpu -irlen 4 -ircapture 0x1 -irmask 0xf "
                             "-expected-id 0x3f0f0f0f\n"
                             "target create sim.cpu arm7tdmi -chain-position sim.cpu "
                             "-endian little\n" +
                             (workAreaBytes > 0
                                  ? "sim.cpu configure -work-area-phys 0x00800000 "
                                    "-work-area-size " +
                                        std::to_string(workAreaBytes) + " -work-area-backup 0\n"
                                  : std::string()) +
                             "flash bank sim.flash cfi 0 0x100000 1 2 sim.cpu\n"
                             "arm7_9 dbgrq disable\n"
                             "arm7_9 fast_memory_access enable\n"
                             "arm7_9 dcc_downloads enable\n");
}
