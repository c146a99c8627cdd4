#pragma once

#include "CFlashProgrammerHexFile.h"
#include "OperationParameters.h"
#include "PortType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The engine object: runs one operation, start to end, on the worker thread. It lives for
// that one operation; every end path has closed its port.
class CFlashProgrammerHciInterface {
  public:
    // installDir gives the settings' install folder (or the installed data folder) at the
    // moment a data file is not found under the current directory.
    explicit CFlashProgrammerHciInterface(std::function<std::string()> installDir);
    virtual ~CFlashProgrammerHciInterface() = default;

    void Run();
    bool OpenPort(PortSelection portSelection);
    void ClosePort();

    // Device commands: one branch per port.
    bool WriteHardwareRegister(std::uint32_t address, std::uint16_t value);
    bool ReadMemoryBlock(std::uint8_t* destination, std::uint32_t address, std::uint8_t count);
    bool WriteMemoryBlock(const std::uint8_t* data, std::uint8_t count, std::uint32_t address);
    bool ProgramMemoryBlock(std::uint8_t count, std::uint32_t address, const std::uint8_t* data);
    bool JumpToLoader();

    // Flash operations.
    bool UploadBootLoader(const std::string& fileName);
    bool ProgramHexFile(const OperationParameters& parameters);
    bool LoadHexFile(const OperationParameters& parameters, std::uint32_t loadAddress);
    bool WaitFlashBusy(std::uint16_t timeoutSeconds);

    // Verify and read-back.
    bool VerifyHexFile(const OperationParameters& parameters);
    bool ReadToHexFile(std::uint32_t start, std::uint32_t end,
                       const OperationParameters& parameters);
    bool OpenHexForWrite(const std::string& fileName);

    // Sequence executor.
    bool RunItem(const std::vector<ActionItem>& actionItems, const std::string& name,
                 const OperationParameters& parameters);
    bool SequenceNeedsFile(const OperationParameters& parameters) const;
    bool SequenceReadsVersion(const OperationParameters& parameters) const;

    // Device preparation.
    void QueryVersion(const OperationParameters& parameters);
    bool PrepareDevice(const OperationParameters& parameters);
    bool StartLoader(std::uint16_t code, unsigned major, unsigned minor);

    PortType portType = PortType::None;
    CFlashProgrammerHexFile hexFile;
    CFlashProgrammerHexFile bootFile;
    std::uint32_t lastRegisterAddress = 0;
    std::uint16_t lastRegisterValue = 0;
    std::uint16_t deviceType = 0;
    std::string scriptText;
    std::string lastErrorText;

  private:
    using BlockSender =
        std::function<bool(std::uint8_t* block, std::uint16_t length, std::uint32_t address)>;
    using BlockProgress = std::function<void(std::size_t position)>;

    enum class EraseState { Busy, Failed, Done };

    EraseState PollErase();
    void EndFailed();
    void EndSuccessfully();
    bool RunSequence(const OperationParameters& parameters);
    bool SaveScript();
    bool RunStep(const ActionStep& step, const OperationParameters& parameters);
    bool WriteImageBlocks(const char* readErrorText, const BlockSender& send,
                          const BlockProgress& progress);
    bool LoadUserImage(const std::string& fileName, const char* openErrorText,
                       const char* closeErrorText);
    bool WriteUserImage(const std::string& lineFormat, const BlockSender& send);
    bool OpenBootFile(const std::string& fileName);
    bool CompareVerifyWindow(std::uint32_t start, std::span<const std::uint8_t> fileBytes,
                             int& mismatches);
    std::uint32_t DeviceOffset() const;

    std::function<std::string()> installDir_;
    std::size_t imageSize_ = 0;
    std::vector<std::string> runningItems_;
};
