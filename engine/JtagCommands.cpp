// The engine on a JTAG cable: opening it with the ARM core halted, and the device commands as
// ARM debug memory accesses.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "CTalvixPort.h"

#include <array>
#include <chrono>
#include <thread>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

struct RegisterWrite {
    std::uint32_t address;
    std::uint16_t value;
};

constexpr RegisterWrite kInitialisationWrites[] = {{0xFFFFFB00, 0x00A0}, {0xFFFFFB00, 0x00A0},
                                                   {0xFFFFFA02, 0xFFFF}, {0xFFFFF804, 0x00F5},
                                                   {0xFFFFF804, 0x00A0}, {0xFFFFFB02, 0x00A1}};
constexpr std::uint32_t kReadBackAddress = 0xFFFFFB00;
constexpr std::uint32_t kReadBackValue = 0x00A1;

constexpr int kWordsPerRead = 8;
constexpr std::uint32_t kStatusDone = 1u << 7;
constexpr std::uint32_t kStatusFailed = 1u << 5;

constexpr std::uint16_t kProgramCommand = 0xA0A0;

// What PollFlashStatus answers.
constexpr int kEraseBusy = 0;
constexpr int kEraseFailed = 1;
constexpr int kEraseDone = 2;

} // namespace

// An open that fails after the port was had releases it again, so that the next operation or
// another program can have it.
bool CFlashProgrammerHciInterface::OpenJtag(int index) {
    int opened = jtagPort.Open(index);
    if (opened == -2)
        Bridge().AddMessage("ERROR - Cable not detected.");
    else if (opened == -1)
        Bridge().AddMessage("ERROR - Parallel port access.");
    if (opened != 1) {
        if (opened != -1)
            jtagPort.Stop();
        return false;
    }
    arm.Attach(jtagPort);
    jtagPort.Start();
    arm.EnterDebugState();
    for (const RegisterWrite& write : kInitialisationWrites)
        arm.WriteMemory(write.address, write.value, 2);
    std::array<std::uint32_t, 2> words{};
    arm.ReadWords(kReadBackAddress, words.data(), 2);
    if (!JtagAccessHeld()) {
        jtagPort.Stop();
        return false;
    }
    if (words[0] >> 16 != kReadBackValue) {
        Bridge().AddMessage("ERROR - Cannot access ARM.");
        jtagPort.Stop();
        return false;
    }
    return true;
}

bool CFlashProgrammerHciInterface::JtagAccessHeld() {
    jtagPort.Flush();
    if (!jtagPort.Failed())
        return true;
    Bridge().AddMessage("ERROR - Parallel port access.");
    return false;
}

// Bytes in the memory's own order, as the serial form delivers them. Each read of eight words
// starts a word below the wanted position and yields the 28 bytes after that word.
bool CFlashProgrammerHciInterface::ReadJtagMemory(std::uint8_t* destination, std::uint32_t address,
                                                  std::uint8_t count) {
    std::size_t stored = 0;
    while (stored < count) {
        std::uint32_t position = address + static_cast<std::uint32_t>(stored);
        std::uint32_t first = (position & ~3u) - 4;
        std::array<std::uint32_t, kWordsPerRead> words{};
        arm.ReadWords(first, words.data(), kWordsPerRead);
        for (std::uint32_t offset = position - first; offset < 4 * kWordsPerRead && stored < count;
             ++offset)
            destination[stored++] =
                static_cast<std::uint8_t>(words[offset / 4] >> 8 * (offset % 4));
    }
    return JtagAccessHeld();
}

// Unlock bypass, one program command per 16-bit word, then back to reading.
bool CFlashProgrammerHciInterface::ProgramJtagMemory(std::uint8_t count, std::uint32_t address,
                                                     const std::uint8_t* data) {
    arm.WriteMemory(0xAAAA, 0xAAAA, 2);
    arm.WriteMemory(0x5554, 0x5555, 2);
    arm.WriteMemory(0xAAAA, 0x2020, 2);
    for (int i = 0; i < count; i += 2, address += 2) {
        std::uint32_t high = i + 1 < count ? data[i + 1] : 0xFF;
        arm.WriteMemory(0x0000, kProgramCommand, 2);
        arm.WriteMemory(address, data[i] | high << 8, 2);
    }
    arm.WriteMemory(0x0000, 0x9090, 2);
    arm.WriteMemory(0x0000, 0x0000, 2);
    return JtagAccessHeld();
}

// The status is read inside the flash being erased: the sector of the last register write (a
// chip erase's last write also lies in the flash), at the halfword two bytes on. Outside the
// erasing sector the flash gives data, and data is no status.
int CFlashProgrammerHciInterface::PollFlashStatus() {
    std::uint32_t halfword = lastRegisterAddress + 2;
    std::array<std::uint32_t, 2> words{};
    arm.ReadWords(halfword & ~3u, words.data(), 2);
    if (!JtagAccessHeld())
        return kEraseFailed;
    std::uint32_t status = (halfword & 2) ? words[0] >> 16 : words[0] & 0xFFFF;
    if (status & kStatusDone)
        return kEraseDone;
    return (status & kStatusFailed) ? kEraseFailed : kEraseBusy;
}

bool CFlashProgrammerHciInterface::JtagEraseDone() {
    switch (PollFlashStatus()) {
    case kEraseDone:
        return true;
    case kEraseFailed:
        eraseFailed_ = true;
        return false;
    default:
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }
}

CTalvixPort& NoParallelPortAccess() {
    static CTalvixPort withoutDriver;
    return withoutDriver;
}
