// HCI over the serial line: one command packet out, one event back, nothing else in flight.
#include "BtsnoopLog.h"
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "HciCommandPacket.h"
#include "HciEventReader.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr int kResetAttempts = 3;

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

} // namespace

// With one command in flight, what has come in before a command goes out cannot be its answer:
// a late or repeated answer to an earlier one. It is logged and dropped.
void CFlashProgrammerHciInterface::DiscardStaleInput() {
    std::array<std::uint8_t, 256> stale{};
    std::size_t received = 0;
    while (serialPort.ReadAvailable(stale.data(), stale.size(), received) && received != 0) {
        if (packetLog_)
            packetLog_->Record(BtsnoopLog::Direction::Received, stale.data(), received);
    }
}

bool CFlashProgrammerHciInterface::SendPacket(const std::uint8_t* packet, std::uint16_t length) {
    DiscardStaleInput();
    std::size_t sent = 0;
    bool written = serialPort.Write(packet, length, sent);
    if (written && serialPort.Stopped())
        return !Interrupted();
    if (!written) {
        Bridge().AddMessage("ERROR while Writing Message to Serial Port ");
        return false;
    }
    if (sent < length) {
        Bridge().AddMessage("ERROR while Writing Message to Serial Port(Write Partial Message)");
        return false;
    }
    if (packetLog_)
        packetLog_->Record(BtsnoopLog::Direction::Sent, packet, length);
    return true;
}

bool CFlashProgrammerHciInterface::SendPacket(const HciCommandPacket& packet) {
    return SendPacket(packet.Data(), packet.Size());
}

// A read cut short by a stop request fails silently: the stop is reported, not the line.
bool CFlashProgrammerHciInterface::ReceiveBytes(std::uint8_t* buffer, std::size_t count) {
    std::size_t received = 0;
    bool ok = serialPort.Read(buffer, count, received);
    if (ok && received == count)
        return true;
    if (ok && serialPort.Stopped())
        return !Interrupted();
    if (ok && received == 0)
        return false;
    Bridge().AddMessage("Error while Reading Message from Serial Port");
    return false;
}

std::uint8_t CFlashProgrammerHciInterface::ReceiveEvent(std::uint8_t& parameterLength,
                                                        std::uint8_t* parameters) {
    HciEventBytes event{};
    std::uint8_t code = ReadHciEvent(
        [this](std::uint8_t* buffer, std::size_t count) { return ReceiveBytes(buffer, count); },
        event);
    parameterLength = event[2];
    if (code == 0)
        return 0;
    std::copy_n(event.begin() + 3, parameterLength, parameters);
    if (packetLog_)
        packetLog_->Record(BtsnoopLog::Direction::Received, event.data(), 3u + parameterLength);
    return code;
}

// A Command Complete of the given opcode (parameter bytes 1 and 2) whose status (parameter
// byte 3) is 0. The answer to another command is not this one's, whatever its status.
bool CFlashProgrammerHciInterface::AnsweredWell(std::uint16_t opcode, std::uint8_t& parameterLength,
                                                std::uint8_t* parameters) {
    return ReceiveEvent(parameterLength, parameters) == kCommandComplete && parameterLength >= 4 &&
           CompletedOpcode(parameters) == opcode && parameters[3] == 0;
}

bool CFlashProgrammerHciInterface::SendAndCheck(const HciCommandPacket& packet) {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> parameters{};
    return SendPacket(packet) && AnsweredWell(packet.Opcode(), length, parameters.data());
}

// Empties what the line holds; a line that keeps talking is left to the readers after a second
// of it, and a stop request ends the purge at once.
bool CFlashProgrammerHciInterface::PurgeInput() {
    constexpr auto kLongestPurge = std::chrono::seconds(1);
    serialPort.Purge();
    auto deadline = std::chrono::steady_clock::now() + kLongestPurge;
    std::array<std::uint8_t, 100> scratch{};
    std::size_t received = 0;
    while (std::chrono::steady_clock::now() < deadline &&
           serialPort.Read(scratch.data(), scratch.size(), received) && received != 0) {
        if (packetLog_)
            packetLog_->Record(BtsnoopLog::Direction::Received, scratch.data(), received);
    }
    return true;
}

// Any status counts as an answer, but only a Command Complete of HCI_Reset.
bool CFlashProgrammerHciInterface::ResetDevice() {
    std::array<std::uint8_t, 255> parameters{};
    for (int attempt = 0; attempt < kResetAttempts && !serialPort.Stopped(); ++attempt) {
        std::uint8_t length = 0;
        if (SendPacket(HciCommandPacket(HciOpcode::Reset)) &&
            ReceiveEvent(length, parameters.data()) == kCommandComplete && length >= 3 &&
            CompletedOpcode(parameters.data()) == HciOpcode::Reset)
            return true;
    }
    return false;
}

bool CFlashProgrammerHciInterface::ReadLocalVersion(std::uint16_t& type, std::uint16_t& major,
                                                    std::uint16_t& minor) {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> parameters{};
    if (!SendPacket(HciCommandPacket(HciOpcode::ReadLocalVersion)) ||
        !AnsweredWell(HciOpcode::ReadLocalVersion, length, parameters.data()) || length < 12)
        return false;
    std::uint16_t word = static_cast<std::uint16_t>(parameters[10] | parameters[11] << 8);
    minor = word & 0x007F;
    major = (word & 0x0380) >> 7;
    type = (word & 0x7C00) >> 10;
    return true;
}
