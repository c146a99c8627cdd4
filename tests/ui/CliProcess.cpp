#include "tests/ui/CliProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

CliProcess::CliProcess(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::string& inputPath) {
    int out[2];
    // Only this process reads: when it stops, the program's writes fail.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    std::string errPath = dir.File("stderr.txt");
    std::string configHome = dir.File("config");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        if (!inputPath.empty()) {
            int in = open(inputPath.c_str(), O_RDONLY);
            dup2(in, STDIN_FILENO);
        }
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
    close(out[1]);
    out_ = out[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

bool CliProcess::WaitForOutput(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_.find(text) == std::string::npos) {
        if (!ReadSome(deadline))
            return false;
    }
    return true;
}

void CliProcess::CloseOutput() {
    close(out_);
    out_ = -1;
}

int CliProcess::Wait(std::chrono::milliseconds within) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (out_ >= 0 && ReadSome(deadline)) {
    }
    // Output closed: the process is ending; it is given until the deadline to be gone.
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CliProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{out_, POLLIN, 0};
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

namespace {

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

struct Record {
    bool received;
    std::string packet;
};

std::vector<Record> Records(const std::string& bytes) {
    std::vector<Record> records;
    EXPECT_EQ(bytes.substr(0, 8), std::string("btsnoop\0", 8));
    for (std::size_t at = 16; at + 24 <= bytes.size();) {
        std::uint32_t length = BigEndian(bytes, at);
        std::uint32_t flags = BigEndian(bytes, at + 8);
        records.push_back({(flags & 1) != 0, bytes.substr(at + 24, length)});
        at += 24 + length;
    }
    return records;
}

} // namespace

std::vector<LoggedPacket> ReadBtsnoopLog(const std::string& bytes) {
    std::vector<LoggedPacket> packets;
    for (const Record& record : Records(bytes)) {
        const std::string& packet = record.packet;
        char text[8];
        if (packet[0] == 1)
            std::snprintf(text, sizeof text, "0x%02x%02x", static_cast<std::uint8_t>(packet[2]),
                          static_cast<std::uint8_t>(packet[1]));
        else
            std::snprintf(text, sizeof text, "0x%02x", static_cast<std::uint8_t>(packet[1]));
        packets.push_back({record.received, text});
    }
    return packets;
}

std::string BtsnoopBytes(const std::string& bytes, bool received) {
    std::string joined;
    for (const Record& record : Records(bytes))
        if (record.received == received)
            joined += record.packet;
    return joined;
}
