#pragma once

#include <string>

// Eight paced simulated boards programmed at once by corvane-cli (a run of its own each): the
// combined payload rate of their programming phases against eight times the line limit, and
// the CPU time per board. Prints its lines; false when a board failed.
bool BenchEightBoards(const std::string& boardProgram, const std::string& cliProgram,
                      const std::string& resources, const std::string& image, double lineLimit);
