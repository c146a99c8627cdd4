// The engine on a JTAG cable: opening it with the ARM core halted, and the device commands as
// ARM debug memory accesses.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/ScriptText.h"
#include "hardware/BitbangJtagDriver.h"

#include <array>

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

// A read of up to 255 bytes from any byte address spans at most this many words.
constexpr std::size_t kMaxReadWords = (255 + 3 + 3) / 4;

// The line, and what the port's far end did instead of answering when the port knows it.
void ReportPortAccessFailure(const JtagScanPort& port) {
    Bridge().AddMessage("ERROR - Parallel port access.");
    if (std::string detail = port.FailureDetail(); !detail.empty())
        Bridge().AddDetail(detail);
}

} // namespace

// An open that fails after the port was had releases it again, so that the next operation or
// another program can have it.
bool CFlashProgrammerHciInterface::OpenJtag(int index, JtagScanPort* file) {
    const JtagCable* cable = FindJtagCable(jtagCable);
    if (!cable) {
        Bridge().AddMessage("ERROR - Parallel port access.");
        Bridge().AddDetail(FormatText("unknown JTAG cable \"%s\"", jtagCable.c_str()));
        return false;
    }
    jtag = file ? file : &jtagDriver_.ScanPort(*cable);
    int opened = jtag->Open(index);
    if (opened == -2)
        Bridge().AddMessage("ERROR - Cable not detected.");
    else if (opened == -1)
        ReportPortAccessFailure(*jtag);
    if (opened != 1) {
        if (opened != -1)
            jtag->Stop();
        return false;
    }
    flashLoader.reset();
    coreChecksum.reset();
    arm.Attach(*jtag);
    if (jtag != &svfPort && jtagWorkArea.size >= NeededJtagWorkAreaBytes()) {
        flashLoader.emplace(arm, jtagWorkArea);
        coreChecksum.emplace(arm, jtagWorkArea.ChecksumCode());
    }
    jtag->Start();
    bool answered = arm.EnterDebugState() == 1;
    for (const RegisterWrite& write : kInitialisationWrites)
        answered = answered && arm.WriteMemory(write.address, write.value, 2) == 1;
    answered = answered && ReadBackMatches();
    if (!JtagAccessHeld()) {
        jtag->Stop();
        return false;
    }
    if (!answered) {
        Bridge().AddMessage("ERROR - Cannot access ARM.");
        jtag->Stop();
        return false;
    }
    return true;
}

// The last initialisation write reads back in the upper half of its word; in an SVF file the
// player checks it.
bool CFlashProgrammerHciInterface::ReadBackMatches() {
    const std::uint32_t expected = kReadBackValue << 16, mask = 0xFFFF0000;
    return arm.CheckWords(kReadBackAddress, &expected, &mask, 1) == 1;
}

bool CFlashProgrammerHciInterface::JtagAccessHeld() {
    jtag->Flush();
    if (!jtag->Failed())
        return true;
    ReportPortAccessFailure(*jtag);
    return false;
}

bool CFlashProgrammerHciInterface::JtagAccessSucceeded(bool succeeded, std::uint32_t address) {
    if (!JtagAccessHeld())
        return false;
    if (succeeded)
        return true;
    if (arm.LastFailure() == CARM7TDMI::Failure::DataAbort)
        Bridge().AddMessage(FormatText("ERROR - Memory access at 0x%.8x aborted.", address));
    else
        Bridge().AddMessage("ERROR - Cannot access ARM.");
    return false;
}

// Bytes in the memory's own order, as the serial form delivers them: the words that hold the
// asked bytes and no others.
bool CFlashProgrammerHciInterface::ReadJtagMemory(std::uint8_t* destination, std::uint32_t address,
                                                  std::uint8_t count) {
    std::uint32_t first = address & ~3u;
    std::size_t skipped = address - first;
    std::array<std::uint32_t, kMaxReadWords> words{};
    int wanted = static_cast<int>((skipped + count + 3) / 4);
    if (!JtagAccessSucceeded(arm.ReadWords(first, words.data(), wanted) == 1, address))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t offset = skipped + i;
        destination[i] = static_cast<std::uint8_t>(words[offset / 4] >> 8 * (offset % 4));
    }
    return true;
}

bool CFlashProgrammerHciInterface::ReadJtagWord(std::uint32_t address, std::uint32_t& word) {
    return JtagAccessSucceeded(arm.ReadWords(address, &word, 1) == 1, address);
}

JtagDriver& NoJtagDriver() {
    static BitbangJtagDriver withoutPortAccess;
    return withoutPortAccess;
}
