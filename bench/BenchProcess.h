#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Child programs and files of the trace benchmarks.

// Starts command[0] with its standard output on outputFd, or when that is -1 in the file
// outputPath, and its standard error in the file errorPath (or inherited when empty); -1 when
// it cannot be started.
pid_t SpawnProgram(const std::vector<std::string>& command, int outputFd,
                   const std::string& outputPath, const std::string& errorPath = {});
// Sends signal (unless 0) and waits for the child: its exit status, -1 when a signal ended it.
int FinishProgram(pid_t child, int signal);
std::string FileContents(const std::string& path);
