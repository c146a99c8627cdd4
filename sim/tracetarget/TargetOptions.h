#pragma once

#include <string>
#include <vector>

// How the simulated trace target misbehaves, for tests.
enum class TargetFault {
    None,
    CloseMidFrame, // after N lines: half a frame, then the connection is closed
    Garbage,       // after N lines: random bytes, then lines again
    ZeroLength,    // a frame with an empty body before every line
    Oversized,     // after N lines: one trace line with a 2000-byte body
    BytePerWrite,  // every byte in a write of its own
    Stall,         // after N lines: neither sends nor reads any more
};

struct TargetOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0;
    int protocolVersion = 4; // 0: no version message
    std::string scriptPath;
    bool loopScript = false;
    unsigned long rate = 20; // lines per second; 0: as fast as the connection takes them
    unsigned long count = 0; // lines per connection, then it is closed; 0: no limit
    unsigned long statisticsMs = 1000;
    unsigned long lineLength = 0; // generated text padded to this length
    bool timestamps = false;
    bool once = false;
    bool waitForFilters = false; // no trace line before both filter commands arrived
    TargetFault fault = TargetFault::None;
    unsigned long faultAfter = 5;
    unsigned long faultAfterMs = 0; // when nonzero, the fault comes after this time instead
    unsigned long faultTimes = 0;   // connections that get the fault, the first ones; 0: all
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name); false with a reason on a usage error.
bool ParseTargetOptions(const std::vector<std::string>& arguments, TargetOptions& options,
                        std::string& error);

const char* TargetUsage();
