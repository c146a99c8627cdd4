#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// A register read placed between the bytes of a block: it samples the register after the
// first `position` bytes have been written, and its value lands in `value`.
struct BlockRead {
    std::size_t position = 0;
    std::uint32_t index = 0;
    std::uint8_t* value = nullptr;
};

// Raw access to the registers of one parallel port: the five requests of the port driver.
// Registers are named by index (0 data, 1 status, 2 control) within a mapping.
class PortDriver {
  public:
    virtual ~PortDriver() = default;

    // Maps count registers from base; the cookie names the mapping, 0 means refused.
    virtual std::uint32_t MapPorts(std::uint32_t base, std::uint32_t stride,
                                   std::uint32_t count) = 0;
    // The register's value, or nothing when the read failed.
    virtual std::optional<std::uint8_t> ReadPort(std::uint32_t cookie, std::uint32_t index) = 0;
    virtual bool WritePort(std::uint32_t cookie, std::uint32_t index, std::uint8_t value) = 0;
    virtual void UnmapPorts(std::uint32_t cookie) = 0;
    // The bytes written to the one register one after another, in order.
    virtual bool WritePortBlock(std::uint32_t cookie, std::uint32_t index,
                                std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            if (!WritePort(cookie, index, byte))
                return false;
        }
        return true;
    }

    // True when the last MapPorts was refused because another driver or program holds the
    // port.
    virtual bool PortBusy() const { return false; }
    // What the far end did when the last request failed (a server that did not answer), for
    // the user; empty when nothing more is known.
    virtual std::string FailureDetail() const { return {}; }

    // A driver whose every request is a round trip (a cable at the far end of a network link)
    // can take reads into a block and answer them all at its end.
    virtual bool CanReadInBlock() const { return false; }
    virtual bool WritePortBlockReading(std::uint32_t /*cookie*/, std::uint32_t /*index*/,
                                       std::span<const std::uint8_t> /*bytes*/,
                                       std::span<const BlockRead> /*reads*/) {
        return false;
    }
};
