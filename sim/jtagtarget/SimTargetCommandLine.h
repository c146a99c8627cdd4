#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Misbehaviour a test asks the target for.
struct SimTargetFaults {
    bool tdoStuck = false;       // TDO always reads 0
    bool noDebugReentry = false; // system-speed accesses leave the core running
    bool eraseFails = false;     // erases end with DQ5 and erase nothing
    bool neverHalts = false;     // the core ignores halt requests and watchpoints
    unsigned long dropAfter = 0; // each connection is closed after this many bytes; 0 = never
};

struct SimTargetOptions {
    unsigned port = 0; // 0: a free one
    std::string unixPath;
    std::uint32_t idCode = 0x3F0F0F0F;
    bool thumb = false;
    std::uint32_t flashSize = 1u << 20;
    std::uint32_t sectorSize = 64u << 10;
    unsigned long eraseMs = 1500;
    unsigned long tckHz = 0; // erases in TCK time at this rate; 0 for wall time
    // The board's timing in TCK edges; the defaults are those of a typical board at a 10 MHz
    // cable clock: a word program of about 10 us, a halt within a few core clocks, a load of
    // eight words from flash at system speed.
    unsigned long programEdges = 100;
    unsigned long haltEdges = 4;
    unsigned long accessEdges = 10;
    // The core's own clock: system clock cycles per TCK period (0: the core is clocked by TCK,
    // one instruction a TCK edge), its rate, and the wait states of each flash access.
    unsigned long mclkPerTck = 8;
    unsigned long mclkHz = 48000000;
    unsigned long flashWaitStates = 0;
    // Word program and erase times in microseconds of the system clock; 0: programEdges, and
    // eraseMs in wall (or TCK) time.
    unsigned long programUs = 0;
    unsigned long eraseUs = 0;
    bool mapAll = false; // accesses outside the memory map read 0 instead of aborting
    std::string loadHex, dumpHex, busLog;
    SimTargetFaults faults;
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name); false with a reason on a usage error.
bool ParseSimTargetCommandLine(const std::vector<std::string>& arguments, SimTargetOptions& options,
                               std::string& error);

const char* SimTargetUsage();
