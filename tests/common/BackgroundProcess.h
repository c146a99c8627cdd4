#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A program run in the background with its standard output and error in files, ended (SIGTERM,
// then SIGKILL) when the object goes. Extra environment entries ("NAME=value") are added to
// this process's environment.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                      const std::string& errorFile,
                      const std::vector<std::string>& environment = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Sends the signal and waits (at most a few seconds) for the end; the exit status, or -1
    // when the program did not exit by itself.
    int Stop(int signal);
    // Waits (at most limit) for the program to end by itself; the exit status or -1.
    int WaitForExit(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  private:
    pid_t pid_ = -1;
};

// Waits (at most limit) for the child to end by itself, else kills it; its exit status, or -1
// when it did not exit by itself. The pid becomes -1.
int WaitForChildExit(pid_t& pid, std::chrono::milliseconds limit);

// Waits (at most limit) until the file holds text; the file's content at the end.
std::string WaitForFileText(const std::string& path, const std::string& text,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
