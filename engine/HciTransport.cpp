// HCI over the serial line: one command packet out, one event back, nothing else in flight.
#include "engine/BtsnoopLog.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/HciCommandPacket.h"
#include "engine/HciEventReader.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr int kResetAttempts = 3;
// Every read of the line ends within a second.
constexpr auto kReadTime = std::chrono::seconds(1);

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

} // namespace

bool CFlashProgrammerHciInterface::SendPacket(const std::uint8_t* packet, std::uint16_t length) {
    // With one command in flight, what came in before a command goes out is not its answer.
    events_.DropStale();
    // A reset is how a host gets back in step with a controller, whatever credit it gave.
    bool reset = length >= 3 && (packet[1] | packet[2] << 8) == HciOpcode::Reset;
    if (!reset && !events_.AwaitCredit(ReadDeadline()))
        return serialPort.Stopped() ? !Interrupted() : false;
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
    events_.CommandSent();
    if (packetLog_)
        packetLog_->Record(BtsnoopLog::Direction::Sent, packet, length);
    return true;
}

bool CFlashProgrammerHciInterface::SendPacket(const HciCommandPacket& packet) {
    return SendPacket(packet.Data(), packet.Size());
}

std::chrono::steady_clock::time_point CFlashProgrammerHciInterface::ReadDeadline() {
    return std::chrono::steady_clock::now() + kReadTime;
}

// The answer to opcode, passing over what else the controller says within the read's second.
// A read cut short by a stop request fails silently: the stop is reported, not the line.
std::uint8_t CFlashProgrammerHciInterface::ReceiveEvent(std::uint16_t opcode,
                                                        std::uint8_t& parameterLength,
                                                        std::uint8_t* parameters) {
    HciEventBytes event{};
    HciEventReader::Outcome outcome = events_.AwaitAnswer(opcode, ReadDeadline(), event);
    parameterLength = 0;
    if (outcome == HciEventReader::Outcome::Answer) {
        parameterLength = event[2];
        std::copy_n(event.begin() + 3, parameterLength, parameters);
        return event[1];
    }
    if (serialPort.Stopped())
        Interrupted();
    else if (outcome != HciEventReader::Outcome::NoAnswer)
        Bridge().AddMessage("Error while Reading Message from Serial Port");
    return 0;
}

// A Command Complete of the given opcode whose status (parameter byte 3) is 0.
bool CFlashProgrammerHciInterface::AnsweredWell(std::uint16_t opcode, std::uint8_t& parameterLength,
                                                std::uint8_t* parameters) {
    return ReceiveEvent(opcode, parameterLength, parameters) == kCommandComplete &&
           parameterLength >= 4 && parameters[3] == 0;
}

bool CFlashProgrammerHciInterface::SendAndCheck(const HciCommandPacket& packet) {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> parameters{};
    return SendPacket(packet) && AnsweredWell(packet.Opcode(), length, parameters.data());
}

// Empties what the line holds; a line that keeps talking is left to the readers after a second
// of it, and a stop request ends the purge at once.
bool CFlashProgrammerHciInterface::PurgeInput() {
    serialPort.Purge();
    events_.Purge(ReadDeadline());
    return true;
}

// Any status counts as an answer, but only a Command Complete of HCI_Reset.
bool CFlashProgrammerHciInterface::ResetDevice() {
    std::array<std::uint8_t, 255> parameters{};
    for (int attempt = 0; attempt < kResetAttempts && !serialPort.Stopped(); ++attempt) {
        std::uint8_t length = 0;
        if (SendPacket(HciCommandPacket(HciOpcode::Reset)) &&
            ReceiveEvent(HciOpcode::Reset, length, parameters.data()) == kCommandComplete)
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
