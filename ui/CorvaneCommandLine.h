#pragma once

#include <cstdio>
#include <string>
#include <vector>

// corvane-cli: runs one configured sequence from the terminal. Returns the exit status: 0 when
// the operation ended successfully, 1 otherwise, 2 for bad arguments.
int RunCorvaneCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                          std::FILE* in);
