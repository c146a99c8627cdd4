// The file-driven writes: boot-loader upload, program and load of the user's image, and the
// wait for a flash erase.
#include "common/FailureText.h"
#include "datafiles/HexImageBuffer.h"
#include "datafiles/HexRecordFault.h"
#include "datafiles/ImageFileText.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/DeviceLink.h"
#include "engine/HciCommandPacket.h"
#include "engine/RunningPercentage.h"
#include "engine/ScriptText.h"
#include "engine/SwapBytePairs.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

// The register value that marks the last erase as one of the whole chip; WaitFlashBusy uses it
// only to choose the wording of the progress line.
constexpr std::uint16_t kChipEraseValue = 0x1010;

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

// An empty image counts as complete, which also avoids a division by zero. The cast cuts the
// fraction off: 199 of 200 is 99.5 and gives 99.
int PercentOf(std::size_t position, std::size_t size) {
    return size == 0 ? 100 : static_cast<int>(static_cast<double>(position) / size * 100.0);
}

} // namespace

// A format error anywhere in the image fails the writer: a half-decoded image must not be
// reported as written. What went out before it stays written.
bool CFlashProgrammerHciInterface::WriteImageBlocks(const char* readErrorText,
                                                    const BlockSender& send,
                                                    const BlockProgress& progress) {
    // These variables carry the state from one NextBlock call to the next. NextBlock is not told
    // which file to read, so the image must have been loaded before this runs.
    bool firstCall = true;
    bool done = false;
    std::size_t position = 0;
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxBlockLength> block{};
    for (;;) {
        std::uint16_t length = 0;
        std::uint32_t address = 0;
        bool ok =
            CFlashProgrammerHexFile::NextBlock(firstCall, position, done, block, length, address);
        // A block without data is valid only together with the end of the image; without it the
        // call counts as a read error, which also keeps the loop from spinning on empty blocks.
        if (!ok || (length == 0 && !done)) {
            Bridge().AddMessage(readErrorText);
            return false;
        }
        if (length == 0)
            return true;
        // The bytes are swapped in place, so the sender gets them already in swapped order. An odd
        // length has no partner for its last byte and ends the write.
        if (!SwapBytePairs(length, block.data())) {
            Bridge().AddMessage("ERROR : BOOT BUFFER SIZE IS ODD !!!");
            return false;
        }
        // No message is added here: a sender that fails has to report the reason itself. Progress
        // moves only after a block has been accepted.
        if (!send(block.data(), length, address))
            return false;
        progress(position);
        // The last block may arrive together with the end mark, so the mark is tested again after
        // sending.
        if (done)
            return true;
    }
}

// The fixed lines of a decoding failure name neither the file nor the record; this detail does.
void CFlashProgrammerHciInterface::AddImageFaultDetail(const std::string& fileName,
                                                       std::string_view text) {
    std::string fault = DescribeHexRecordFault(fileName, text);
    if (!fault.empty())
        Bridge().AddDetail(fault);
}

// The data bytes of the loaded image, for the progress shown; 0 when it cannot be decoded
// (writing it then reports why).
std::size_t CFlashProgrammerHciInterface::LoadedImageBytes() {
    bool firstCall = true;
    bool done = false;
    std::size_t position = 0;
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxBlockLength> block{};
    std::size_t total = 0;
    while (!done) {
        std::uint16_t length = 0;
        std::uint32_t address = 0;
        if (!CFlashProgrammerHexFile::NextBlock(firstCall, position, done, block, length,
                                                address) ||
            (length == 0 && !done))
            return 0;
        total += length;
    }
    return total;
}

// The loader is looked up in the Data folder of the current folder, then of the install
// folder; a failure names both.
bool CFlashProgrammerHciInterface::OpenBootFile(const std::string& fileName) {
    if (bootFile.Open("Data/" + fileName, "r"))
        return true;
    // Saved before the second attempt, which would replace it; the detail text reports this first
    // error.
    int firstError = bootFile.LastError();
    std::string installData = installDir_() + "/Data";
    if (bootFile.Open(installData + "/" + fileName, "r"))
        return true;
    Bridge().AddMessage("ERROR : Open Boot File ");
    // With an error code the call does not throw. If it fails the path is empty, and the text then
    // names just "Data".
    std::error_code ignored;
    std::string currentData = (std::filesystem::current_path(ignored) / "Data").string();
    Bridge().AddDetail(FileFailure("read", fileName, firstError) + " (looked in " + currentData +
                       " and " + installData + ")");
    return false;
}

bool CFlashProgrammerHciInterface::UploadBootLoader(const std::string& fileName) {
    if (!OpenBootFile(fileName))
        return false;
    Bridge().AddMessage("Reading Boot File to Local Buffer");
    if (!bootFile.LoadImage(imageSize_)) {
        Bridge().AddMessage("ERROR : Fail Reading Boot File ");
        Bridge().AddDetail(FileFailure("read", fileName, bootFile.LastError()));
        return false;
    }
    if (!bootFile.Close()) {
        Bridge().AddMessage("ERROR : Can not Close Boot File ");
        return false;
    }
    Bridge().AddMessage("Writing Boot to RAM");
    auto send = [this](std::uint8_t* block, std::uint16_t length, std::uint32_t address) {
        if (WriteMemoryBlock(block, static_cast<std::uint8_t>(length), address))
            return true;
        ClosePort();
        Bridge().EndOperation();
        return false;
    };
    auto progress = [this](std::size_t position) {
        Bridge().SetProgress(PercentOf(position, imageSize_));
    };
    if (!WriteImageBlocks("ERROR : Failed Reading Boot Buffer ", send, progress)) {
        AddImageFaultDetail(fileName, std::string_view(HexImageBuffer.text, imageSize_));
        return false;
    }
    Bridge().SetProgress(100);
    return true;
}

// Text beyond what the image buffer takes cannot be part of a usable image, also with every
// line end a CR LF.
std::size_t CFlashProgrammerHciInterface::LongestImageFile() {
    return 2 * HexImageText::kCapacity + 1;
}

// The image is read once, before anything changes the device: every later step works from
// this copy, so a pipe read empty or a file rewritten meanwhile cannot change what is written
// and verified. openFailure shows the failing step's own lines when the file cannot be opened.
bool CFlashProgrammerHciInterface::ReadUserImage(const std::string& fileName,
                                                 const std::function<void()>& openFailure,
                                                 const char* readErrorText) {
    userImage_.reset();
    ImageFileText image =
        ReadImageFileText(fileName, LongestImageFile(), [] { return Bridge().StopRequested(); });
    switch (image.result) {
    case ImageFileText::Result::Read:
        userImage_ = std::move(image.text);
        return true;
    case ImageFileText::Result::OpenFailed:
        hexFileError_ = image.error;
        openFailure();
        return false;
    case ImageFileText::Result::ReadFailed:
        Bridge().AddMessage("ERROR : Failed reading file ");
        Bridge().AddDetail(FileFailure("read", fileName, image.error));
        return false;
    case ImageFileText::Result::TooLarge:
        Bridge().AddMessage(readErrorText);
        Bridge().AddDetail("cannot use " + fileName + ": the file is larger than " +
                           std::to_string(LongestImageFile()) + " bytes, more than any image");
        return false;
    case ImageFileText::Result::Stopped:
        Interrupted();
        Bridge().AddMessage(lastErrorText);
        return false;
    }
    return false;
}

std::string CFlashProgrammerHciInterface::ImageTooLarge(const std::string& fileName) {
    return "cannot use " + fileName + ": the image is larger than the image buffer of " +
           "10,000,000 bytes";
}

// From the copy read at the start; a step run on its own reads the file first.
bool CFlashProgrammerHciInterface::OpenUserImage(const std::string& fileName,
                                                 const std::function<void()>& openFailure,
                                                 const char* readErrorText) {
    if (!userImage_ && !ReadUserImage(fileName, openFailure, readErrorText))
        return false;
    return hexFile.OpenText(*userImage_);
}

bool CFlashProgrammerHciInterface::LoadUserImage(const std::string& fileName,
                                                 const char* openErrorText,
                                                 const char* closeErrorText, bool announce) {
    auto openFailure = [&] {
        Bridge().AddMessage(openErrorText);
        Bridge().ShowMessageBox(
            "ERROR - HEX file does not exist.\n Please select an existing file.", "",
            MessageKind::Error, FileFailure("read", fileName, hexFileError_));
    };
    if (!OpenUserImage(fileName, openFailure, "ERROR : Fail Reading Boot Buffer "))
        return false;
    if (announce)
        Bridge().AddMessage("Reading file to local buffer");
    if (!hexFile.LoadImage(imageSize_)) {
        Bridge().AddMessage("ERROR : Failed reading file ");
        Bridge().AddDetail(FileFailure("read", fileName, hexFile.LastError()));
        return false;
    }
    imageCutShort_ = hexFile.ImageCutShort();
    if (!hexFile.Close()) {
        Bridge().AddMessage(closeErrorText);
        Bridge().AddDetail(FileFailure("read", fileName, hexFile.LastError()));
        return false;
    }
    return true;
}

bool CFlashProgrammerHciInterface::WriteUserImage(const std::string& lineFormat,
                                                  const BlockSender& send) {
    Bridge().SetProgress(0);
    auto line = [&lineFormat](int percent) { return FormatText(lineFormat.c_str(), percent); };
    RunningPercentage percentage(line);
    auto progress = [this, &percentage](std::size_t position) {
        percentage.Update(PercentOf(position, imageSize_));
    };
    std::size_t total = LoadedImageBytes();
    std::size_t done = 0;
    auto sendUnlessInterrupted = [this, &send, &done, total](std::uint8_t* block,
                                                             std::uint16_t length,
                                                             std::uint32_t address) {
        if (Interrupted() || !send(block, length, address))
            return false;
        done += length;
        Bridge().SetByteProgress(done, total);
        return true;
    };
    if (!WriteImageBlocks("ERROR : Fail Reading Boot Buffer ", sendUnlessInterrupted, progress))
        return false;
    percentage.Finish();
    return true;
}

bool CFlashProgrammerHciInterface::CheckImageBlocks(const std::string& fileName,
                                                    const char* openErrorText,
                                                    const char* closeErrorText) {
    if (!LoadUserImage(fileName, openErrorText, closeErrorText, false))
        return false;
    auto accept = [](std::uint8_t*, std::uint16_t, std::uint32_t) { return true; };
    if (WriteImageBlocks("ERROR : Fail Reading Boot Buffer ", accept, [](std::size_t) {}))
        return true;
    if (imageCutShort_)
        Bridge().AddDetail(ImageTooLarge(fileName));
    else
        AddImageFaultDetail(fileName, *userImage_);
    return false;
}

// A verify that no program or load step comes before reads its image once, here.
bool CFlashProgrammerHciInterface::CheckUserImage(const OperationParameters& parameters,
                                                  const SequencePlan& plan) {
    userImage_.reset();
    SequencePlan::ImageCheck check = plan.ImageToCheck();
    bool writesImage =
        check == SequencePlan::ImageCheck::Program || check == SequencePlan::ImageCheck::Load;
    if (!writesImage && plan.Uses("verify") && !ReadImageForVerify(parameters.hexFileName))
        return false;
    switch (check) {
    case SequencePlan::ImageCheck::Program:
        return CheckImageBlocks(parameters.hexFileName, "ERROR : Open HEX file ",
                                "ERROR : Can not close file ");
    case SequencePlan::ImageCheck::Load:
        return CheckImageBlocks(parameters.hexFileName, "ERROR : Open file ",
                                "ERROR : Can not close HEX file ");
    case SequencePlan::ImageCheck::Records:
        return CheckImageRecords(parameters.hexFileName);
    case SequencePlan::ImageCheck::None:
        return true;
    }
    return true;
}

bool CFlashProgrammerHciInterface::ProgramHexFile(const OperationParameters& parameters) {
    if (!LoadUserImage(parameters.hexFileName, "ERROR : Open HEX file ",
                       "ERROR : Can not close file "))
        return false;
    return WriteUserImage("Programming %d%%", [this](std::uint8_t* block, std::uint16_t length,
                                                     std::uint32_t address) {
        // The block goes to the address given in the image, without an offset.
        return ProgramMemoryBlock(static_cast<std::uint8_t>(length), address, block);
    });
}

bool CFlashProgrammerHciInterface::LoadHexFile(const OperationParameters& parameters,
                                               std::uint32_t loadAddress) {
    if (!LoadUserImage(parameters.hexFileName, "ERROR : Open file ",
                       "ERROR : Can not close HEX file "))
        return false;
    return WriteUserImage("Loading %d%%", [this, loadAddress](std::uint8_t* block,
                                                              std::uint16_t length,
                                                              std::uint32_t address) {
        // Addresses in the image are taken relative to the load address: a block at 0x200 with a
        // load address of 0x1000 is written to 0x1200.
        return WriteMemoryBlock(block, static_cast<std::uint8_t>(length), loadAddress + address);
    });
}

// One event read, up to a second: a Command Complete with status 0 ends the wait.
bool CFlashProgrammerHciInterface::HciEraseDone() {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> parameters{};
    return AnsweredWell(HciOpcode::WaitFlashBusy, length, parameters.data());
}

// The fixed lines of a timeout do not say which wait ran out, nor that its time is configured.
std::string CFlashProgrammerHciInterface::WaitRanOut(std::uint16_t timeoutSeconds) const {
    std::string where = runningItems_.empty() ? "" : " of \"" + runningItems_.back() + "\"";
    std::string seconds = std::to_string(timeoutSeconds);
    return "the wait" + where + " ran out after its configured " + seconds +
           " s (<Seq type=\"wait\" timeout=\"" + seconds +
           "\"/>); a longer timeout there gives the flash more time";
}

// Without an open port the wait takes the serial path, which gets no answer.
bool CFlashProgrammerHciInterface::WaitFlashBusy(std::uint16_t timeoutSeconds) {
    eraseWaitSeconds_ = timeoutSeconds;
    const DeviceLink* link = FindDeviceLink(portType);
    return (link ? *link : *FindDeviceLink(PortType::Serial)).WaitForErase(*this, timeoutSeconds);
}

bool CFlashProgrammerHciInterface::WaitForEraseWith(
    const std::function<bool(RunningPercentage&)>& wait) {
    eraseFailed_ = false;
    std::uint32_t sector = lastRegisterAddress;
    bool chip = lastRegisterValue == kChipEraseValue;
    auto line = [chip, sector](int percent) {
        return chip ? FormatText("Erasing - %d%%", percent)
                    : FormatText("Erasing Sector 0x%.8x - %d%%", sector, percent);
    };
    Bridge().SetProgress(0);
    RunningPercentage percentage(line);
    if (!wait(percentage))
        return false;
    Bridge().SetProgress(100);
    percentage.Finish();
    return true;
}

bool CFlashProgrammerHciInterface::PollErase(unsigned polls, const std::function<bool()>& done,
                                             const char* timeoutLine,
                                             RunningPercentage& percentage) {
    for (unsigned poll = 0; poll < polls; ++poll) {
        if (Interrupted())
            return false;
        if (done())
            return true;
        if (eraseFailed_) {
            Bridge().AddMessage("Error while erasing...");
            return false;
        }
        percentage.Update(static_cast<int>(poll * 100 / polls));
    }
    if (Interrupted())
        return false;
    Bridge().AddMessage(timeoutLine);
    Bridge().AddMessage("Error while erasing...");
    Bridge().AddDetail(WaitRanOut(eraseWaitSeconds_));
    return false;
}
