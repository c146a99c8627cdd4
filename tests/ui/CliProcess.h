#pragma once

#include "tests/common/TempDir.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// corvane-cli as its own process, in the sample folder, with a settings folder of its own; its
// standard error goes to stderr.txt in the folder, its standard input comes from inputPath
// (the test's own when empty).
class CliProcess {
  public:
    CliProcess(const TempDir& dir, const std::vector<std::string>& arguments,
               const std::string& inputPath = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard output until it holds text (true) or ends, or 20 seconds pass.
    bool WaitForOutput(const std::string& text);
    // Reads the rest of the output and gives the exit status, or -1 when it did not exit
    // normally within the time given.
    int Wait(std::chrono::milliseconds within = std::chrono::seconds(20));
    pid_t Pid() const { return pid_; }
    const std::string& Output() const { return output_; }
    // The reader goes away, as head does after its lines.
    void CloseOutput();

  private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

struct LoggedPacket {
    bool received;
    std::string opcodeOrEvent; // as the analyser prints it: 0x0c03, 0x0e ...
};

// An HCI log read back independently of the analyser: direction and command opcode or event
// code of each record.
std::vector<LoggedPacket> ReadBtsnoopLog(const std::string& bytes);
// The bytes of the records of one direction, end to end.
std::string BtsnoopBytes(const std::string& bytes, bool received);
