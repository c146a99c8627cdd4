#pragma once

#include "hardware/CVarData.h"
#include "hardware/PortDriver.h"

#include <cstdint>
#include <memory>
#include <vector>

// Byte access to the three registers of a parallel port (data, status, control at base,
// base + 1, base + 2) through a port driver. Consecutive writes to one register can be
// collected and sent as one block. One instance serves the whole process.
class CTalvixPort {
  public:
    static constexpr std::size_t kBatchLimit = 0x20000;

    // Without a driver every Open fails.
    explicit CTalvixPort(std::unique_ptr<PortDriver> driver = nullptr);
    ~CTalvixPort();
    CTalvixPort(const CTalvixPort&) = delete;
    CTalvixPort& operator=(const CTalvixPort&) = delete;

    // Ends any access first.
    void SetDriver(std::unique_ptr<PortDriver> driver);

    // Ends any earlier access, then maps the port at base. Forgets an earlier driver failure.
    bool Open(std::uint32_t baseAddress);
    // Sends what is batched and unmaps. Batching stays as it was.
    bool Close();
    // The register's value; 0 when it cannot be read.
    int ReadRegister(std::uint32_t address);
    // False when the write cannot be taken: no access, or a batch that a failed flush left
    // full or for another register.
    bool WriteRegister(std::uint32_t address, std::uint32_t value);
    // Reads the register once the writes before it have gone out. A driver that takes reads
    // into its blocks answers at the next Flush, and the value must stay writable until then;
    // any other driver reads at once.
    void ReadRegisterLater(std::uint32_t address, std::uint8_t* value);
    bool EnableBatching();
    // Sends the batched bytes (and answers the reads among them). On failure the bytes stay
    // for the next flush; reads among them give 0.
    bool Flush();

    // True once a request to the driver has failed since the last Open: what was read since
    // reads as 0, and writes went nowhere.
    bool Failed() const { return failed_; }
    bool IsOpen() const { return cookie_ != 0; }
    // True when the last Open was refused because another driver or program holds the port.
    bool PortBusy() const { return driver_ && driver_->PortBusy(); }
    std::string FailureDetail() const { return driver_ ? driver_->FailureDetail() : ""; }

  private:
    bool IndexOf(std::uint32_t address, std::uint32_t& index) const;

    std::unique_ptr<PortDriver> driver_;
    std::uint32_t cookie_ = 0;
    std::uint32_t baseAddress_ = 0;
    std::uint32_t batchRegister_ = 0;
    bool batching_ = false;
    bool failed_ = false;
    CVarData batch_;
    std::vector<BlockRead> batchReads_;
};
