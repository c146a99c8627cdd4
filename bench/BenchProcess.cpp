/*
 * Starts a child program with its output redirected, ends or awaits it, and reads back the files
 * it wrote. The pid from SpawnProgram goes to FinishProgram, which reaps the child; its output
 * files are complete for FileContents only after that.
 */
#include "bench/BenchProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

pid_t SpawnProgram(const std::vector<std::string>& command, int outputFd,
                   const std::string& outputPath, const std::string& errorPath) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The null pointer marks the end of the arguments for posix_spawn. The others borrow the
    // strings of command, which outlives the call.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errorPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    // posix_spawn does not search PATH, so command[0] has to be a path.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int FinishProgram(pid_t child, int signal) {
    if (signal)
        kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // A normal exit status is 0 to 255, so -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileContents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
