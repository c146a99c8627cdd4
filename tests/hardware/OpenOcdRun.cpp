#include "OpenOcdRun.h"

#include "CommandOutput.h"
#include "TempDir.h"

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>

std::string RunOpenOcd(const std::string& folder, const std::string& address,
                       const std::vector<std::string>& commands) {
    std::size_t colon = address.rfind(':');
    std::string config = folder + "/sim-arm7.cfg";
    WriteWholeFile(config, "adapter driver remote_bitbang\n"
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
                               "arm7_9 dbgrq disable\n"
                               "arm7_9 fast_memory_access disable\n"
                               "arm7_9 dcc_downloads disable\n");
    std::string command = "timeout 60 openocd -f '" + config + "' -c init";
    for (const std::string& c : commands)
        command += " -c '" + c + "'";
    return CommandOutput(command + " -c shutdown 2>&1");
}

std::vector<std::uint32_t> MemoryValues(const std::string& openOcdOutput) {
    std::vector<std::uint32_t> values;
    static const std::regex line("^0x[0-9a-f]{8}: ((?:[0-9a-f]+ ?)+)");
    std::istringstream lines(openOcdOutput);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_search(text, match, line))
            continue;
        std::istringstream numbers(match[1].str());
        for (std::string number; numbers >> number;)
            values.push_back(static_cast<std::uint32_t>(std::stoul(number, nullptr, 16)));
    }
    return values;
}

double OpenOcdDumpSeconds(const std::string& folder, const std::string& address,
                          std::uint32_t start, std::uint32_t size, const std::string& file) {
    auto timed = [&](const std::vector<std::string>& commands) {
        auto begin = std::chrono::steady_clock::now();
        RunOpenOcd(folder, address, commands);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    char dump[200];
    std::snprintf(dump, sizeof(dump), "dump_image %s 0x%x 0x%x", file.c_str(), start, size);
    double withoutDump = timed({"halt"});
    return timed({"halt", dump}) - withoutDump;
}
