#pragma once

#include "datafiles/CFlashProgrammerHexFile.h"
#include "engine/HciCommandPacket.h"
#include "engine/HciEventReader.h"
#include "engine/OperationParameters.h"
#include "engine/PortType.h"
#include "engine/SequencePlan.h"
#include "hardware/Arm7Checksum.h"
#include "hardware/Arm7FlashLoader.h"
#include "hardware/CARM7TDMI.h"
#include "hardware/CSerialPort.h"
#include "hardware/SerialMessageBox.h"
#include "hardware/SvfFilePort.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class BtsnoopLog;
class JtagDriver;
class RunningPercentage;

// The serial port's error boxes, shown through the front end like every other message box.
SerialMessageBox* EngineSerialMessageBox();
// The JTAG driver of an engine given none: a cable without port access, so every JTAG open
// fails.
JtagDriver& NoJtagDriver();

// The engine object: runs one operation, start to end, on the worker thread. It lives for
// that one operation; every end path has closed its port.
class CFlashProgrammerHciInterface {
  public:
    static constexpr std::uint8_t kCommandComplete = kHciCommandComplete;
    // Where the boot loader starts.
    static constexpr std::uint32_t kLoaderEntry = 0x00086001;

    // installDir gives the settings' install folder (or the installed data folder) at the
    // moment a data file is not found under the current directory. packetLog, when given,
    // records every HCI packet of the operation. jtagDriver is the process's JTAG driver;
    // without it every JTAG port fails to open.
    explicit CFlashProgrammerHciInterface(std::function<std::string()> installDir,
                                          BtsnoopLog* packetLog = nullptr,
                                          JtagDriver* jtagDriver = nullptr);
    virtual ~CFlashProgrammerHciInterface() = default;

    void Run();
    bool OpenPort(PortSelection portSelection, const std::string& serialDevice);
    bool OpenSerial(const std::string& device);
    // The driver's scan port for the chosen cable, or file when given (SVF mode).
    bool OpenJtag(int index, JtagScanPort* file = nullptr);
    void ClosePort();

    // HCI transport on the serial port.
    bool SendPacket(const std::uint8_t* packet, std::uint16_t length);
    bool SendPacket(const HciCommandPacket& packet);
    // The answer to the command of opcode: its event code (Command Complete, or a Command
    // Status that reports a failure), or 0 when none came within the read's second.
    std::uint8_t ReceiveEvent(std::uint16_t opcode, std::uint8_t& parameterLength,
                              std::uint8_t* parameters);
    bool PurgeInput();
    bool ResetDevice();
    bool ReadLocalVersion(std::uint16_t& type, std::uint16_t& major, std::uint16_t& minor);

    // Device commands, in the form of the open port's link.
    bool WriteHardwareRegister(std::uint32_t address, std::uint16_t value);
    bool ReadMemoryBlock(std::uint8_t* destination, std::uint32_t address, std::uint8_t count);
    bool WriteMemoryBlock(const std::uint8_t* data, std::uint8_t count, std::uint32_t address);
    bool ProgramMemoryBlock(std::uint8_t count, std::uint32_t address, const std::uint8_t* data);
    bool WriteMemory(std::uint32_t address, std::uint32_t value);
    bool ExecutePatch();
    bool GotoAddress(std::uint32_t address);
    bool JumpToLoader();

    // Flash operations.
    bool UploadBootLoader(const std::string& fileName);
    bool ProgramHexFile(const OperationParameters& parameters);
    bool LoadHexFile(const OperationParameters& parameters, std::uint32_t loadAddress);
    bool WaitFlashBusy(std::uint16_t timeoutSeconds);
    // JTAG: 0 busy, 1 failed, 2 done.
    int PollFlashStatus();

    // Verify and read-back.
    bool VerifyHexFile(const OperationParameters& parameters);
    bool ReadToHexFile(std::uint32_t start, std::uint32_t end,
                       const OperationParameters& parameters);
    bool OpenHexForWrite(const std::string& fileName);

    // Sequence executor.
    bool RunItem(const std::vector<ActionItem>& actionItems, const std::string& name,
                 const OperationParameters& parameters);
    // Before anything changes the device: the image that the sequence's program, load or verify
    // steps will use must open and decode. A failure shows that step's own lines.
    bool CheckUserImage(const OperationParameters& parameters, const SequencePlan& plan);

    // Device preparation.
    void QueryVersion(const OperationParameters& parameters);
    bool PrepareDevice(const OperationParameters& parameters);
    void SetMuxCs(bool rom);
    bool StartLoader(std::uint16_t code, unsigned major, unsigned minor);

    CSerialPort serialPort{EngineSerialMessageBox()};
    PortType portType = PortType::None;
    SvfFilePort svfPort;
    // The JTAG driver's scan port, or the SVF file in SVF mode; set when the port opens.
    JtagScanPort* jtag = nullptr;
    CARM7TDMI arm;
    CFlashProgrammerHexFile hexFile;
    CFlashProgrammerHexFile bootFile;
    std::uint32_t lastRegisterAddress = 0;
    std::uint16_t lastRegisterValue = 0;
    std::uint16_t deviceType = 0;
    std::string scriptText;
    std::string lastErrorText;
    // The name of the JTAG cable the next OpenJtag uses; empty for the default.
    std::string jtagCable;
    JtagWorkArea jtagWorkArea;
    // Set by OpenJtag where the work area holds the loader.
    std::optional<Arm7FlashLoader> flashLoader;
    std::optional<Arm7Checksum> coreChecksum;

  private:
    // What differs by the kind of port works on the engine's port objects.
    friend class DeviceLink;
    friend class SerialHciLink;
    friend class JtagLink;
    friend class SvfLink;
    friend class ScriptFileLink;

    using BlockSender =
        std::function<bool(std::uint8_t* block, std::uint16_t length, std::uint32_t address)>;
    using BlockProgress = std::function<void(std::size_t position)>;

    bool AnsweredWell(std::uint16_t opcode, std::uint8_t& parameterLength,
                      std::uint8_t* parameters);
    static std::chrono::steady_clock::time_point ReadDeadline();
    bool SendAndCheck(const HciCommandPacket& packet);
    static HciCommandPacket GotoPacket(std::uint32_t address);
    // The HCI forms of the device commands.
    bool WriteSerialRegister(std::uint32_t address, std::uint16_t value);
    bool ReadSerialMemory(std::uint8_t* destination, std::uint32_t address, std::uint8_t count);
    bool SendWriteMemoryBlock(const std::uint8_t* data, std::uint8_t count, std::uint32_t address);
    bool ProgramSerialMemory(std::uint8_t count, std::uint32_t address, const std::uint8_t* data);
    bool SendJumpToLoader();
    bool HciEraseDone();
    // The erase's running line around a link's wait, its end shown when the wait succeeds.
    bool WaitForEraseWith(const std::function<bool(RunningPercentage&)>& wait);
    // Up to polls looks at whether the erase is done, each ending the wait when it is, until a
    // stop request, a failed erase or the time-out, which gets timeoutLine.
    bool PollErase(unsigned polls, const std::function<bool()>& done, const char* timeoutLine,
                   RunningPercentage& percentage);
    // True when the user asked to stop; the step then fails with "Operation interrupted".
    bool Interrupted();
    bool EndedByStop();
    // "Operation failed", the port closed, Go enabled again; the progress bar reset where the
    // failure came after the device was at work.
    void EndFailed(bool resetProgress = false);
    void EndSuccessfully();
    void QuerySerialVersion(const OperationParameters& parameters);
    bool PrepareSerialDevice(const OperationParameters& parameters);
    bool RunSequence(const OperationParameters& parameters);
    bool SaveScript();
    bool RunStep(const ActionStep& step, const OperationParameters& parameters);
    bool WriteImageBlocks(const char* readErrorText, const BlockSender& send,
                          const BlockProgress& progress);
    bool LoadUserImage(const std::string& fileName, const char* openErrorText,
                       const char* closeErrorText, bool announce = true);
    bool CheckImageBlocks(const std::string& fileName, const char* openErrorText,
                          const char* closeErrorText);
    bool CheckImageRecords(const std::string& fileName);
    static std::size_t LongestImageFile();
    static std::size_t LoadedImageBytes();
    static std::string ImageTooLarge(const std::string& fileName);
    std::string WaitRanOut(std::uint16_t timeoutSeconds) const;
    static void AddImageFaultDetail(const std::string& fileName, std::string_view text);
    bool ReadUserImage(const std::string& fileName, const std::function<void()>& openFailure,
                       const char* readErrorText);
    bool OpenUserImage(const std::string& fileName, const std::function<void()>& openFailure,
                       const char* readErrorText);
    bool ReadImageForVerify(const std::string& fileName);
    HexRecordResult CountRecords(int& recordCount);
    bool WriteUserImage(const std::string& lineFormat, const BlockSender& send);
    bool OpenBootFile(const std::string& fileName);
    // True where the core's CRC of the device's bytes from address on equals that of bytes
    // (in the device's order); false where it differs or could not be had.
    bool WindowMatchesOnCore(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // The whole image against the core's CRCs of its runs of adjoining records: true when all
    // match, so that the verify has nothing to read or list.
    bool ImageMatchesOnCore();
    // A run in the image's order (taken over into the device's).
    bool RunMatchesOnCore(std::uint32_t start, std::vector<std::uint8_t>& bytes);
    bool CompareVerifyWindow(std::uint32_t start, std::span<const std::uint8_t> fileBytes,
                             int& mismatches);
    bool CompareReadWindow(std::uint32_t start, std::span<const std::uint8_t> fileBytes,
                           int& mismatches);
    bool CheckWindowInFile(std::uint32_t start, std::span<const std::uint8_t> fileBytes);
    std::uint32_t DeviceOffset() const;

    // JTAG forms of the device commands.
    bool ReadJtagMemory(std::uint8_t* destination, std::uint32_t address, std::uint8_t count);
    bool ProgramJtagMemory(std::uint8_t count, std::uint32_t address, const std::uint8_t* data);
    enum class WordProgram { Done, Failed, NoAnswer };
    // The program command and the word, then data polling.
    WordProgram ProgramWord(std::uint32_t address, std::uint16_t word);
    // Data polling of a word just programmed, until it reads back.
    WordProgram PollProgrammedWord(std::uint32_t address, std::uint16_t word);
    // The words in one checked batch; next becomes the first word still to program.
    WordProgram ProgramCheckedBatch(std::uint32_t address, std::span<const std::uint16_t> words,
                                    std::size_t& next);
    // A word the batch did not confirm: it reads back, is still being programmed (polled as
    // usual), or was not reached (programmed now).
    WordProgram SettleWord(std::uint32_t address, std::uint16_t word);
    bool ReadJtagWord(std::uint32_t address, std::uint32_t& word);
    // The block through the flash loader, with the failure lines of the host's own path.
    bool ProgramThroughLoader(std::uint32_t address, std::span<const std::uint16_t> words);
    // SVF forms: the flash's worst-case times as clocks, and checks in place of reads.
    bool ProgramSvfMemory(std::uint8_t count, std::uint32_t address, const std::uint8_t* data);
    bool ExpectJtagBytes(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);
    bool WaitSvfErase(std::uint16_t timeoutSeconds);
    bool SaveSvf();
    // One look at the flash's status, with 10 ms of rest while it is busy; a failed erase sets
    // eraseFailed_.
    bool JtagEraseDone();
    // Sends what the JTAG port holds back; false, with the port access line, once the driver
    // has failed (a lost connection, an ioctl error): what followed went nowhere.
    bool JtagAccessHeld();
    bool ReadBackMatches();
    // JtagAccessHeld, and then the access at address succeeded; otherwise its line: the core
    // did not answer ("ERROR - Cannot access ARM.") or the access aborted.
    bool JtagAccessSucceeded(bool succeeded, std::uint32_t address);
    bool eraseFailed_ = false;
    // The configured time of the erase wait running, for the detail of its time-out.
    std::uint16_t eraseWaitSeconds_ = 0;

    JtagDriver& jtagDriver_;
    std::function<std::string()> installDir_;
    BtsnoopLog* packetLog_;
    HciEventReader events_;
    std::size_t imageSize_ = 0;
    // The user's image file as read once at the start of the operation.
    std::optional<std::string> userImage_;
    int hexFileError_ = 0;
    bool imageCutShort_ = false;
    std::vector<std::string> runningItems_;
};
