#pragma once

#include <string>

// Runs a shell command and returns what it wrote to standard output.
std::string CommandOutput(const std::string& command);
