#pragma once

#include "hardware/CSerialPort.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HciEvent {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> params;

    // Command Complete with status 0.
    bool AnsweredWell() const { return code == 0x0E && params.size() >= 4 && params[3] == 0; }
    std::uint8_t Status() const { return params.size() >= 4 ? params[3] : 0xFF; }
    std::uint16_t Opcode() const {
        return params.size() >= 3 ? static_cast<std::uint16_t>(params[1] | params[2] << 8) : 0;
    }
    // The return parameters after the status.
    std::vector<std::uint8_t> Returned() const {
        return params.size() > 4 ? std::vector<std::uint8_t>(params.begin() + 4, params.end())
                                 : std::vector<std::uint8_t>();
    }
};

// The host side of HCI over the UART transport, on a CSerialPort, for driving the simulated
// board the way the engine does.
class HciLink {
  public:
    explicit HciLink(const std::string& portPath);
    bool IsOpen() const { return port_.IsOpen(); }

    bool Send(std::uint16_t opcode, const std::vector<std::uint8_t>& params = {});
    // One event packet, or nullopt when a whole one did not arrive within the time-outs (or it
    // did not start with the event indicator).
    std::optional<HciEvent> ReadEvent();
    std::optional<HciEvent> Command(std::uint16_t opcode,
                                    const std::vector<std::uint8_t>& params = {});
    // Whatever arrives within one read time-out, up to count bytes; nullopt when the read fails.
    std::optional<std::vector<std::uint8_t>> ReadRaw(std::size_t count);

  private:
    CSerialPort port_;
};

// Parameter blocks of the vendor commands.
std::vector<std::uint8_t> Le32Bytes(std::uint32_t value);
std::vector<std::uint8_t> WriteRegisterParams(std::uint32_t address, std::uint16_t value);
std::vector<std::uint8_t> WriteMemoryParams(std::uint32_t address, std::uint32_t value);
std::vector<std::uint8_t> WriteBlockParams(std::uint32_t address,
                                           const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> ReadBlockParams(std::uint32_t address, std::uint8_t count);
std::vector<std::uint8_t> GotoParams(std::uint32_t address);
// With the XOR checksum over address, count and data; spoilt on request.
std::vector<std::uint8_t> ProgramParams(std::uint32_t address,
                                        const std::vector<std::uint8_t>& data,
                                        bool spoilChecksum = false);
