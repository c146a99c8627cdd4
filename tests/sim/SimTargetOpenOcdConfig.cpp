#include "SimTargetOpenOcdConfig.h"

#include "TempDir.h"

void WriteSimTargetOpenOcdConfig(const std::string& path, const std::string& address, bool dbgrq) {
    std::size_t colon = address.rfind(':');
    WriteWholeFile(path, "adapter driver remote_bitbang\n"
                         "remote_bitbang host " +
                             address.substr(0, colon) +
                             "\n"
                             "remote_bitbang port " +
                             address.substr(colon + 1) +
                             "\n"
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
