#pragma once

#include <cstdio>
#include <string>
#include <vector>

// trellon-cli: transforms a script from the terminal. Returns the exit status: 0 on success,
// 1 when the transform or the write failed, 2 for bad arguments.
int RunTrellonCommandLine(const std::vector<std::string>& arguments, std::FILE* out,
                          std::FILE* err);
