#include "tests/sim/TraceTargetProcess.h"

#include "tests/common/TempDir.h"

#include <csignal>

namespace {

constexpr const char* ListeningLine = "listening on port ";

}

TraceTargetProcess::TraceTargetProcess(const std::string& folder,
                                       const std::vector<std::string>& arguments)
    : logPath_(folder + "/target.log") {
    std::vector<std::string> argv{ZELTO_SIM_TARGET_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = std::make_unique<BackgroundProcess>(argv, logPath_, folder + "/target.err");
    std::string log = WaitForLog(ListeningLine);
    std::size_t at = log.find(ListeningLine);
    // Parsing starts right after the announcement text and stops at the first character that is
    // not a digit.
    if (at != std::string::npos)
        port_ = std::stoi(log.substr(at + std::char_traits<char>::length(ListeningLine)));
}

std::string TraceTargetProcess::Log() const {
    return ReadWholeFile(logPath_);
}

std::string TraceTargetProcess::WaitForLog(const std::string& text) const {
    return WaitForFileText(logPath_, text);
}

int TraceTargetProcess::Stop() {
    return process_->Stop(SIGTERM);
}
