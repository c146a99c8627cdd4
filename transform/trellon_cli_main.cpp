#include "transform/TrellonCommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    return RunTrellonCommandLine(arguments, stdout, stderr);
}
