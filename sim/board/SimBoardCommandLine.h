#pragma once

#include "sim/board/SimulatedBoard.h"

#include <string>
#include <vector>

struct SimBoardOptions {
    BoardConfig board;
    bool pace = false;
    std::string linkPath;
    std::string dumpPath;
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name); false with a reason on a usage error.
bool ParseSimBoardCommandLine(const std::vector<std::string>& arguments, SimBoardOptions& options,
                              std::string& error);

const char* SimBoardUsage();
