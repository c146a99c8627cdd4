/*
 * Starts the simulated target as a child process and turns its standard output into lines that
 * tests can query. The constructor waits for the first line to learn the port; later queries first
 * drain what has arrived through ReadLog and then search the collected lines. Bytes pass from the
 * pipe to pending_, and complete lines move on to lines_, which keeps everything logged since the
 * start.
 */
#include "TraceTargetProcess.h"

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kListening = "listening on port ";
constexpr const char* kCommand = "command ";

} // namespace

TraceTargetProcess::TraceTargetProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{ZELTO_SIM_TARGET_PATH, "--port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = SpawnWithOutputPipe(all, log_);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The wait ends at the first complete line, after five seconds, or at once when no child was
    // started.
    while (pid_ > 0 && lines_.empty() && std::chrono::steady_clock::now() < end)
        ReadLog(100);
    // "listening on port 4711" gives 4711; any other first line leaves port_ at 0.
    if (!lines_.empty() && lines_.front().starts_with(kListening))
        port_ = std::stoi(lines_.front().substr(std::string(kListening).size()));
}

TraceTargetProcess::~TraceTargetProcess() {
    Stop();
    if (log_ >= 0)
        close(log_);
}

void TraceTargetProcess::Stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie stays behind. Resetting pid_ afterwards makes a second
    // Stop, such as the one in the destructor, do nothing.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string TraceTargetProcess::RemoteName() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void TraceTargetProcess::ReadLog(int waitMs) {
    pollfd entry{log_, POLLIN, 0};
    char buffer[4096];
    while (log_ >= 0 && poll(&entry, 1, waitMs) > 0) {
        ssize_t got = read(log_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending_.append(buffer, static_cast<std::size_t>(got));
        // Only the first poll may wait; the later ones just empty the pipe.
        waitMs = 0;
    }
    // A line without its newline yet stays in pending_ until a later read completes it.
    for (std::size_t end = pending_.find('\n'); end != std::string::npos;
         end = pending_.find('\n')) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

std::vector<TraceTargetProcess::Command> TraceTargetProcess::Commands() {
    ReadLog(0);
    std::vector<Command> commands;
    for (const std::string& line : lines_) {
        if (!line.starts_with(kCommand))
            continue;
        // command HEX "TEXT"
        std::size_t quote = line.find(" \"");
        std::size_t start = std::string(kCommand).size();
        if (quote == std::string::npos || line.back() != '"')
            continue;
        // For command ff 02 "51" the quote mark is found at 13 and the size is 18, so the hex runs
        // from 8 for 5 characters and the text from 15 for 2.
        commands.push_back(
            {line.substr(start, quote - start), line.substr(quote + 2, line.size() - quote - 3)});
    }
    return commands;
}

std::vector<std::string> TraceTargetProcess::CommandTexts() {
    std::vector<std::string> texts;
    for (const Command& command : Commands())
        texts.push_back(command.text);
    return texts;
}

bool TraceTargetProcess::Logged(const std::string& start) {
    ReadLog(0);
    for (const std::string& line : lines_) {
        if (line.starts_with(start))
            return true;
    }
    return false;
}
