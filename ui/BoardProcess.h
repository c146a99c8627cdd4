#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// One board's run: corvane-cli itself as a child process with the single-board arguments, so
// that each board has an engine of its own and a board that hangs or crashes takes no other
// with it. The child is in a process group of its own: a Ctrl-C on the terminal reaches the
// production run only, which passes each signal on once.
class BoardProcess {
  public:
    explicit BoardProcess(const std::vector<std::string>& arguments);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int OutputFd() const { return out_; }
    int ErrorFd() const { return err_; }
    // Reads what is there; the whole lines of standard output and of standard error.
    void ReadOutput(std::vector<std::string>& outLines, std::vector<std::string>& errLines);
    // The exit status once the child ended: its code, or 128 plus the signal that ended it.
    std::optional<int> Ended();
    // Killed by a signal rather than exited (a crash, or the kill after a stop that hung).
    bool Crashed() const { return crashed_; }
    // Both of its outputs are read to their end.
    bool OutputClosed() const { return out_ < 0 && err_ < 0; }
    void Signal(int signal) const;

  private:
    static void Drain(int& fd, std::string& buffer, std::vector<std::string>& lines);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
    std::optional<int> status_;
    bool crashed_ = false;
};

// The path of the running program, which each board's run starts again.
std::string ThisProgram();
