#pragma once

#include "sim/board/BoardFaults.h"
#include "sim/common/BoardRam.h"
#include "sim/common/NorFlash.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

struct BoardConfig {
    std::uint16_t versionWord = 0x1138; // family 4, version 2.56
    FlashGeometry geometry = UniformFlashGeometry(1u << 20, 64u << 10);
    std::chrono::milliseconds eraseTime{1500};
    BoardFaults faults;
};

// A Bluetooth controller board on the HCI UART transport, without the line: bytes from the host
// go in through Receive, answers come out of TakeOutput. After a reset it is in ROM, which
// answers HCI_Reset and HCI_Read_Local_Version_Information and takes RAM writes; the family's
// start step, after a loader upload, starts the loader, which also serves the flash commands.
// Family 31 needs no loader. Commands are handled one after the other: while the loader holds
// back the answer to Wait Flash Busy for a running erase, later input waits.
class SimulatedBoard {
  public:
    SimulatedBoard(BoardConfig config, SimNow now);

    void Receive(const std::uint8_t* bytes, std::size_t count);
    // Goes on with a held-back answer once its time has come.
    void Service();
    // When Service has something to do; nullopt when nothing is held back.
    std::optional<SimClock::time_point> WakeTime() const;
    std::vector<std::uint8_t> TakeOutput();
    // The line-closing fault has struck: the host must see the line go away.
    bool LineClosed() const { return lineClosed_; }

    bool LoaderRunning() const;
    NorFlash& Flash() { return flash_; }
    const NorFlash& Flash() const { return flash_; }
    // Where Read_Memory_Block sees the flash: 0x00100000 for families 4, 6 and 7, else 0.
    std::uint32_t FlashReadBase() const;

  private:
    struct Answer {
        std::vector<std::uint8_t> event; // empty: no answer
        bool held = false;               // Wait Flash Busy during an erase
    };

    void ProcessInput();
    void HandleCommand(std::uint16_t opcode, const std::uint8_t* params, std::size_t length);
    void Emit(std::vector<std::uint8_t> event, const std::optional<CommandFault>& fault);
    void EmitBeforeAnswer(const std::optional<CommandFault>& fault);
    Answer Execute(std::uint16_t opcode, const std::uint8_t* params, std::size_t length);
    Answer ExecuteLoaderCommand(std::uint16_t opcode, const std::uint8_t* params,
                                std::size_t length);
    Answer Reset();
    Answer ReadLocalVersion();
    Answer WriteMemory(const std::uint8_t* params, std::size_t length);
    Answer WriteMemoryBlock(const std::uint8_t* params, std::size_t length);
    Answer ExecutePatch(const std::uint8_t* params, std::size_t length);
    Answer GotoAddress(const std::uint8_t* params, std::size_t length);
    Answer WriteHardwareRegister(const std::uint8_t* params, std::size_t length);
    Answer ReadMemoryBlock(const std::uint8_t* params, std::size_t length);
    Answer ProgramMemoryBlock(const std::uint8_t* params, std::size_t length);
    Answer WaitFlashBusy();
    bool PatchInPlace() const;
    std::chrono::milliseconds ChatterPeriod() const;
    void Chat();

    BoardConfig config_;
    NorFlash flash_;
    BoardRam ram_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    std::map<std::uint16_t, unsigned> occurrences_;
    unsigned commandsHandled_ = 0;
    bool loaderUploaded_ = false;
    bool loaderStarted_ = false;
    bool lineClosed_ = false;
    std::optional<CommandFault> heldFault_;
    bool holding_ = false;
    SimNow now_;
    std::optional<SimClock::time_point> nextChatter_;
    std::minstd_rand noise_{2027};
    unsigned credits_ = 1;
    std::optional<SimClock::time_point> creditDue_;
};
