#pragma once

#include <cstdint>
#include <string>

class JtagScanPort;

// An ARM JTAG controller: what every core-specific debug controller offers the engine.
class CARMJTAG {
  public:
    CARMJTAG() : name("ARM JTAG Controller") {}
    CARMJTAG(const CARMJTAG&) = delete;
    CARMJTAG& operator=(const CARMJTAG&) = delete;

    virtual std::uint32_t ReadIdCode() = 0;
    virtual void ExecuteInstruction(std::uint32_t word, bool breakpoint, bool toIdle) = 0;
    virtual std::uint32_t ExecuteInstructionCapture(std::uint32_t word, bool breakpoint,
                                                    bool toIdle) = 0;
    virtual void WriteDebugControl(std::uint32_t value) = 0;
    virtual std::uint32_t ReadDebugStatus() = 0;
    virtual int EnterDebugState() = 0;
    virtual int RestartAtZero() = 0;
    // Reads count words from address into destination, in address order; 0 for a negative
    // count.
    virtual int ReadWords(std::uint32_t address, std::uint32_t* destination, int count) = 0;
    // One store of 1, 2 or 4 bytes from the value's low end; 0 for any other size.
    virtual int WriteMemory(std::uint32_t address, std::uint32_t value, int size) = 0;

    int Attach(JtagScanPort& jtagPort) {
        port = &jtagPort;
        return 1;
    }

    std::string name;

  protected:
    ~CARMJTAG() = default;

    JtagScanPort* port = nullptr;
};
