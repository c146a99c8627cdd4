#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// zelto-sim-target run as a child process on a free port. Its log (standard output) tells
// the port and every command that arrived.
class TraceTargetProcess {
  public:
    struct Command {
        std::string bytes; // as they arrived, in hex: "ff 02 00 35 31"
        std::string text;  // "51"
    };

    explicit TraceTargetProcess(const std::vector<std::string>& arguments = {});
    ~TraceTargetProcess();
    TraceTargetProcess(const TraceTargetProcess&) = delete;
    TraceTargetProcess& operator=(const TraceTargetProcess&) = delete;

    // 0 when the target did not come up.
    int Port() const { return port_; }
    // "127.0.0.1:PORT", a remote name for the dialog.
    std::string RemoteName() const;
    // The commands logged so far, in order of arrival.
    std::vector<Command> Commands();
    // The texts of Commands().
    std::vector<std::string> CommandTexts();
    // Whether the log has a line starting with the text.
    bool Logged(const std::string& start);
    void Stop();

  private:
    void ReadLog(int waitMs);

    pid_t pid_ = -1;
    int log_ = -1;
    int port_ = 0;
    std::string pending_;
    std::vector<std::string> lines_;
};
