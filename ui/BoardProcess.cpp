#include "ui/BoardProcess.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ThisProgram() {
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : "corvane-cli";
}

BoardProcess::BoardProcess(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::string program = ThisProgram();
    std::vector<char*> argv{program.data()};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
    if (pid_ < 0) {
        close(out_);
        close(err_);
        out_ = err_ = -1;
    }
}

BoardProcess::~BoardProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
    if (err_ >= 0)
        close(err_);
}

void BoardProcess::Drain(int& fd, std::string& buffer, std::vector<std::string>& lines) {
    char chunk[4096];
    ssize_t got = 0;
    while (fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0)
        buffer.append(chunk, static_cast<std::size_t>(got));
    if (fd >= 0 && got == 0) {
        close(fd);
        fd = -1;
        if (!buffer.empty() && buffer.back() != '\n')
            buffer += '\n'; // the last line of a child that ended without one
    }
    std::size_t end = 0;
    while ((end = buffer.find('\n')) != std::string::npos) {
        lines.push_back(buffer.substr(0, end));
        buffer.erase(0, end + 1);
    }
}

void BoardProcess::ReadOutput(std::vector<std::string>& outLines,
                              std::vector<std::string>& errLines) {
    Drain(out_, outBuffer_, outLines);
    Drain(err_, errBuffer_, errLines);
}

std::optional<int> BoardProcess::Ended() {
    if (status_ || pid_ <= 0)
        return pid_ <= 0 ? std::optional<int>(127) : status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return std::nullopt;
    crashed_ = WIFSIGNALED(status);
    status_ = crashed_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return status_;
}

void BoardProcess::Signal(int signal) const {
    if (pid_ > 0 && !status_)
        kill(pid_, signal);
}
