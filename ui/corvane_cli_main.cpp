#include "ui/CorvaneCommandLine.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    return RunCorvaneCommandLine(arguments, stdout, stderr, stdin);
}
