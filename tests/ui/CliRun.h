#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// corvane-cli as its own process, in the sample folder, with a settings folder of its own;
// standard output and error go to out.txt and err.txt in folder. Its memory is watched: past
// kRssCeilingMb it is killed, so that a run whose memory grows without end cannot take the
// machine down.
class CliRun {
  public:
    static constexpr long kRssCeilingMb = 1024;

    CliRun(const std::string& folder, const std::vector<std::string>& arguments);
    ~CliRun();
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    void Signal(int signal);
    // Waits at most limit for the end; the exit status, or -1 when the program did not exit by
    // itself in time (it is then killed).
    int Wait(std::chrono::milliseconds limit);
    // The program's peak resident memory.
    long PeakRssMb() const { return peakRssKb_ / 1024; }
    // From Signal to the end (or to the kill).
    std::chrono::milliseconds SinceSignal() const;
    std::chrono::milliseconds SinceStart() const;
    std::string Output() const;
    std::string Errors() const;

  private:
    long CurrentRssKb() const;

    std::string folder_;
    pid_t pid_ = -1;
    long peakRssKb_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point signalled_;
    std::chrono::steady_clock::time_point ended_;
};
