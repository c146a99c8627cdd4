/*
 * Reads a shell command's standard output through a pipe until end of file; the text is empty if
 * popen fails.
 */
#include "tests/common/CommandOutput.h"

#include <cstdio>

std::string CommandOutput(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    pclose(pipe);
    return output;
}
