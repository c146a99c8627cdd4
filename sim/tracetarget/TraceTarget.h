#pragma once

#include "sim/tracetarget/CommandReader.h"
#include "sim/tracetarget/TargetFilters.h"
#include "sim/tracetarget/TargetOptions.h"
#include "sim/tracetarget/TraceLineSource.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

// The simulated trace target: listens on a TCP port and serves one client at a time with
// trace lines, statistics and its protocol version, reading the commands it gets meanwhile.
// Everything it does is logged, one line each, to log.
class TraceTarget {
  public:
    TraceTarget(const TargetOptions& options, TraceLineSource source, std::FILE* log);
    ~TraceTarget();
    TraceTarget(const TraceTarget&) = delete;
    TraceTarget& operator=(const TraceTarget&) = delete;

    // False with a reason when the port cannot be had.
    bool Listen(std::string& error);
    int Port() const { return port_; }
    // Serves clients until stop becomes nonzero (or after one client with --once).
    void Run(const volatile std::sig_atomic_t& stop);

  private:
    using Clock = std::chrono::steady_clock;

    void ServeClient(int fd, const volatile std::sig_atomic_t& stop);
    bool ReadCommands(int fd);
    void HandleCommand(const TargetCommand& command);
    // Appends the lines due now; false once the connection is to be closed after them.
    bool AppendDueLines(std::string& out, Clock::time_point now);
    bool AppendLine(std::string& out);
    bool FaultDue(Clock::time_point now);
    bool AppendFastBlock(std::string& out);
    bool SendAll(int fd, const std::string& bytes);
    Clock::time_point NextWake(Clock::time_point now) const;

    TargetOptions options_;
    TraceLineSource source_;
    std::FILE* log_;
    const volatile std::sig_atomic_t* stop_ = nullptr;
    int listener_ = -1;
    int port_ = 0;

    unsigned long connections_ = 0;

    // Per connection.
    TargetFault fault_ = TargetFault::None;
    CommandReader commands_;
    TargetFilters filters_;
    Clock::time_point start_;
    Clock::time_point nextStatistics_;
    unsigned long linesTaken_ = 0;
    unsigned long linesSent_ = 0;
    unsigned long long bytesSent_ = 0;
    bool sourceEnded_ = false;
    bool stalled_ = false;
    bool closeAfterSend_ = false;
    bool faultDone_ = false;
    // As-fast-as-possible mode replays one block of frames while the filters stay the same.
    std::string fastBlock_;
    unsigned long fastBlockLines_ = 0;
};
