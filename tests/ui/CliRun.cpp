#include "tests/ui/CliRun.h"

#include "tests/common/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

CliRun::CliRun(const std::string& folder, const std::vector<std::string>& arguments)
    : folder_(folder), started_(Clock::now()) {
    std::string outPath = folder + "/out.txt";
    std::string errPath = folder + "/err.txt";
    std::string configHome = folder + "/config";
    pid_ = fork();
    if (pid_ != 0)
        return;
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    if (chdir(SAMPLE_RESOURCES) != 0)
        _exit(127);
    std::vector<char*> argv{const_cast<char*>(CORVANE_CLI_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

CliRun::~CliRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void CliRun::Signal(int signal) {
    signalled_ = Clock::now();
    kill(pid_, signal);
}

long CliRun::CurrentRssKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    }
    return 0;
}

int CliRun::Wait(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    int status = 0;
    rusage usage{};
    bool killed = false;
    for (;;) {
        pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
        if (ended == pid_)
            break;
        long rss = CurrentRssKb();
        peakRssKb_ = std::max(peakRssKb_, rss);
        if (!killed && (Clock::now() >= deadline || rss / 1024 > kRssCeilingMb)) {
            kill(pid_, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = Clock::now();
    pid_ = -1;
    peakRssKb_ = std::max(peakRssKb_, usage.ru_maxrss);
    return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::chrono::milliseconds CliRun::SinceSignal() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - signalled_);
}

std::chrono::milliseconds CliRun::SinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_);
}

std::string CliRun::Output() const {
    return ReadWholeFile(folder_ + "/out.txt");
}

std::string CliRun::Errors() const {
    return ReadWholeFile(folder_ + "/err.txt");
}
