/*
 * Runs a simulator as a child process with its standard output on a pipe. The constructor blocks
 * until the first line has come and keeps it as the port path; ending the child is a SIGTERM
 * followed by a bounded wait for its exit status.
 */
#include "tests/sim/SimBoardProcess.h"

#include "tests/common/BackgroundProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// The five seconds hold for each byte, not for the line. On time-out or end of file, what has been
// read so far is returned.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < 4096) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 5000) <= 0 || read(fd, &c, 1) != 1 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

} // namespace

SimBoardProcess::SimBoardProcess(const std::vector<std::string>& arguments,
                                 const std::string& program) {
    int out[2];
    if (pipe(out) != 0)
        return;
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of all, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that dies early can give end of file.
    close(out[1]);
    if (pid_ > 0)
        portPath_ = ReadLine(out[0]);
    close(out[0]);
}

SimBoardProcess::~SimBoardProcess() {
    Stop();
}

int SimBoardProcess::Stop() {
    // Without this check, kill(-1) would signal every process the user may signal.
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    return WaitForExit();
}

int SimBoardProcess::WaitForExit() {
    return WaitForChildExit(pid_, std::chrono::seconds(5));
}
