/*
 * Starts a program with posix_spawn, its two output streams sent to files, and later collects its
 * exit status by polling. Stop and WaitForExit both end in WaitForChildExit, which reaps the child
 * and sets the pid to -1, so the destructor does nothing for a child already collected.
 */
#include "tests/common/BackgroundProcess.h"

#include "tests/common/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& outputFile, const std::string& errorFile,
                                     const std::vector<std::string>& environment) {
    std::vector<std::string> all(argv);
    std::vector<char*> arguments;
    // The pointers lead into the strings of the copy, which must therefore stay unchanged until
    // the spawn.
    for (std::string& argument : all)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    std::vector<std::string> variables(environment);
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    // The extra entries stand before the inherited ones, so a lookup that takes the first match
    // finds the extra value of a name present twice.
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // No PATH search is made, so the first argument must be a path to the program.
    if (posix_spawn(&pid_, arguments[0], &actions, nullptr, arguments.data(), env.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
    Stop(SIGTERM);
}

int BackgroundProcess::Stop(int signal) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, signal);
    return WaitForExit();
}

int WaitForChildExit(pid_t& pid, std::chrono::milliseconds limit) {
    if (pid <= 0)
        return -1;
    int status = 0;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            // A child ended by a signal has no exit status and gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the blocking wait returns, and it leaves no zombie behind.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
}

int BackgroundProcess::WaitForExit(std::chrono::milliseconds limit) {
    return WaitForChildExit(pid_, limit);
}

std::string WaitForFileText(const std::string& path, const std::string& text,
                            std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // Read once before the loop, so that even a zero limit gets one look. After a timeout the
    // caller gets content without the text.
    std::string content = ReadWholeFile(path);
    while (content.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        content = ReadWholeFile(path);
    }
    return content;
}
