#pragma once

#include "hardware/PortDriver.h"

#include <chrono>
#include <string>

// The default cable at the far end of OpenOCD's remote_bitbang protocol: TDI, TCK and TMS of
// the data register become pin bytes, a status read samples TDO with 'R', and the cable's
// loop-back wire (detect out, data bit 0x40, to detect in, status bit 0x40) is part of it.
// The address is HOST:PORT, or a Unix socket path (optionally written unix:PATH).
// Any exchange that fails (a far end that stalls past the reply time-out, a short send, a bad
// reply) ends the connection: the far end's TAP state is then unknown, and bytes sent again or
// late replies matched to later reads would drive it blind. Every later request fails until
// the next MapPorts. Every wait ends soon after a stop is requested (PeerWait.h).
class RemoteBitbangPortDriver : public PortDriver {
  public:
    explicit RemoteBitbangPortDriver(std::string address,
                                     std::chrono::milliseconds replyTimeout = kReplyTimeout);
    ~RemoteBitbangPortDriver() override;

    std::uint32_t MapPorts(std::uint32_t base, std::uint32_t stride, std::uint32_t count) override;
    std::optional<std::uint8_t> ReadPort(std::uint32_t cookie, std::uint32_t index) override;
    bool WritePort(std::uint32_t cookie, std::uint32_t index, std::uint8_t value) override;
    void UnmapPorts(std::uint32_t cookie) override;
    bool WritePortBlock(std::uint32_t cookie, std::uint32_t index,
                        std::span<const std::uint8_t> bytes) override;
    bool CanReadInBlock() const override { return true; }
    std::string FailureDetail() const override { return failureDetail_; }
    bool WritePortBlockReading(std::uint32_t cookie, std::uint32_t index,
                               std::span<const std::uint8_t> bytes,
                               std::span<const BlockRead> reads) override;

    static constexpr std::chrono::milliseconds kReplyTimeout{10000};

  private:
    void AddRegisterWrite(std::uint32_t index, std::uint8_t value, std::string& wire);
    // The status without TDO: the loop-back bit as the cable wires it.
    std::uint8_t StatusWithoutTdo() const;
    // Sends the wire bytes and reads one TDO reply per 'R' among them; disconnects on failure.
    bool Exchange(const std::string& wire, std::string& replies);
    bool Transfer(const std::string& wire, std::string& replies);
    void Disconnect();
    bool Fail(const std::string& what);

    std::string address_;
    std::chrono::milliseconds replyTimeout_;
    int fd_ = -1;
    std::string failureDetail_;
    char lastPins_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
};
