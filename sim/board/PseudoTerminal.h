#pragma once

#include <string>

// The board's end of a pseudo-terminal pair, raw, non-blocking. The board keeps the other end
// open itself, so that the pair lives on while the host closes and reopens the port.
class PseudoTerminal {
  public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open(std::string& error);
    // Ends the pair: whoever has the port open sees it hung up.
    void Close();

    int BoardFd() const { return master_; }
    // The device path the host opens.
    const std::string& PortPath() const { return portPath_; }

  private:
    int master_ = -1;
    int keptOpen_ = -1;
    std::string portPath_;
};
