#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs body in a forked child whose files may grow to at most maxFileSize bytes (a full disk
// as far as the child can tell) and returns the child's exit status, or -1 if it did not exit.
int RunWithFileSizeLimit(off_t maxFileSize, const std::function<int()>& body);

// Starts the program (arguments[0], a path) with its standard output on a pipe; the child's
// id, or -1 when it could not be started. output is the pipe's reading end (close it), or -1.
pid_t SpawnWithOutputPipe(const std::vector<std::string>& arguments, int& output);
