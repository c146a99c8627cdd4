#include "SimBoardProcess.h"

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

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

SimBoardProcess::SimBoardProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{CORVANE_SIM_BOARD_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int output = -1;
    pid_ = SpawnWithOutputPipe(all, output);
    if (pid_ > 0)
        portPath_ = ReadLine(output);
    if (output >= 0)
        close(output);
}

SimBoardProcess::~SimBoardProcess() {
    Stop();
}

int SimBoardProcess::Stop() {
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    return WaitForExit();
}

int SimBoardProcess::WaitForExit() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    for (int tries = 0; tries < 500; ++tries) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}
