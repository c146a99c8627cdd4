#pragma once

#include <string>

// A pseudo-terminal pair for tests: the far end (master) stands for the device on the line.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& PortPath() const { return portPath_; }
    int FarEnd() const { return master_; }
    // The device goes away: the port side sees a hang-up.
    void HangUp();

  private:
    int master_ = -1;
    std::string portPath_;
};
