#include "tests/hardware/OpenOcdRun.h"

#include "tests/common/CommandOutput.h"
#include "tests/sim/SimTargetOpenOcdConfig.h"

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>

std::string RunOpenOcd(const std::string& folder, const std::string& address,
                       const std::vector<std::string>& commands) {
    std::string config = folder + "/sim-arm7.cfg";
    WriteSimTargetOpenOcdConfig(config, address);
    std::string command = "timeout 60 openocd -f '" + config + "' -c init";
    // The shell sees each command in single quotes, so a command must not contain one itself.
    for (const std::string& c : commands)
        command += " -c '" + c + "'";
    return CommandOutput(command + " -c shutdown 2>&1");
}

std::string PlaySvf(const std::string& folder, const std::string& address,
                    const std::string& svfFile) {
    std::string config = folder + "/bare-tap-player.cfg";
    WriteBareTapOpenOcdConfig(config, address, 0);
    // The status echoed is that of timeout, which passes on openocd's own or gives 124 when the
    // limit is reached.
    return CommandOutput("timeout 120 openocd -f '" + config + "' -c init -c 'svf " + svfFile +
                         " -quiet' -c shutdown 2>&1; echo \"exit $?\"");
}

std::vector<std::uint32_t> MemoryValues(const std::string& openOcdOutput) {
    std::vector<std::uint32_t> values;
    // The group takes the whole row of numbers after the address: "0x00800000: 11223344 005abeef"
    // gives two values, and other lines are skipped.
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
    // Both runs halt the target, so that cost cancels out as well.
    return timed({"halt", dump}) - withoutDump;
}
