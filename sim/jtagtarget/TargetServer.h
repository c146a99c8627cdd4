#pragma once

#include "sim/jtagtarget/SimulatedTarget.h"

#include <csignal>
#include <string>

// The listening socket clients reach the target through.
class TargetListener {
  public:
    TargetListener() = default;
    ~TargetListener();
    TargetListener(const TargetListener&) = delete;
    TargetListener& operator=(const TargetListener&) = delete;

    // TCP on 127.0.0.1 (port 0: a free one).
    bool OpenTcp(unsigned port, std::string& error);
    // A Unix socket; a stale socket left at the path is replaced, anything else is not.
    bool OpenUnix(const std::string& path, std::string& error);
    int Fd() const { return fd_; }
    // "127.0.0.1:PORT" or "unix:PATH", as the start-up line names it.
    const std::string& Address() const { return address_; }

  private:
    int fd_ = -1;
    std::string address_;
    std::string unixPath_;
};

// Serves one client after another until stop is set; the signals that set it are let in only
// while waiting (waitMask). Each connection is closed after dropAfter bytes when that is not 0.
void ServeTarget(const TargetListener& listener, SimulatedTarget& target, bool tdoStuck,
                 unsigned long dropAfter, volatile std::sig_atomic_t& stop,
                 const sigset_t& waitMask);
