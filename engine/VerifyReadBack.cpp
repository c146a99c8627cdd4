// Verify the device against the user's image, and read device memory back into an image.
#include "common/FailureText.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/DeviceLink.h"
#include "engine/FindMismatch.h"
#include "engine/RunningPercentage.h"
#include "engine/ScriptText.h"
#include "engine/SwapBytePairs.h"

#include <algorithm>
#include <array>

namespace {

// Must stay at or below 255, since window lengths are cast to eight bits on their way to the
// device.
constexpr std::size_t kVerifyWindow = 200;
// Below 256 for the same cast, and even, so that full pieces can be swapped in pairs.
constexpr std::uint32_t kReadPiece = 192;
constexpr int kMaxMismatches = 100;

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

std::string VerifyLine(int percent) {
    return FormatText("Verifying %d%%", percent);
}

} // namespace

// Device types 4, 6 and 7 show their flash 1 MB higher than the image's addresses.
std::uint32_t CFlashProgrammerHciInterface::DeviceOffset() const {
    // For these types image address 0x1000 lies at 0x00101000 on the device. The offset is added
    // only at device access; messages and HEX files keep the image's addresses.
    return deviceType == 4 || deviceType == 6 || deviceType == 7 ? 0x00100000 : 0;
}

// Lists each differing byte over the running line, followed by a new running line.
bool CFlashProgrammerHciInterface::CompareVerifyWindow(std::uint32_t start,
                                                       std::span<const std::uint8_t> fileBytes,
                                                       int& mismatches) {
    // A port type without a link falls back to reading the window back directly.
    const DeviceLink* link = FindDeviceLink(portType);
    return link ? link->VerifyWindow(*this, start, fileBytes, mismatches)
                : CompareReadWindow(start, fileBytes, mismatches);
}

// A file that cannot be read back has the player check the window.
bool CFlashProgrammerHciInterface::CheckWindowInFile(std::uint32_t start,
                                                     std::span<const std::uint8_t> fileBytes) {
    // The file's bytes are read-only and in image order, so a copy is swapped into the device's
    // order for the check.
    std::array<std::uint8_t, kVerifyWindow> device{};
    auto count = static_cast<std::uint8_t>(fileBytes.size());
    std::copy(fileBytes.begin(), fileBytes.end(), device.begin());
    SwapBytePairs(count, device.data());
    return ExpectJtagBytes(start + DeviceOffset(), device.data(), count);
}

// Tries the checksum first and reads the window only if that does not match. True means that
// verifying may go on, not that the bytes were equal: differences are added to mismatches, and
// false is kept for a failed read or too many errors.
bool CFlashProgrammerHciInterface::CompareReadWindow(std::uint32_t start,
                                                     std::span<const std::uint8_t> fileBytes,
                                                     int& mismatches) {
    std::array<std::uint8_t, kVerifyWindow> device{};
    auto count = static_cast<std::uint8_t>(fileBytes.size());
    // A window whose checksum on the core matches the file is not read back.
    std::copy(fileBytes.begin(), fileBytes.end(), device.begin());
    SwapBytePairs(count, device.data());
    if (WindowMatchesOnCore(start + DeviceOffset(), std::span(device.data(), count)))
        return true;
    // The read overwrites the swapped file bytes, which were needed only for the checksum. An
    // interrupted read gets no message here, so that a stop by the user is not listed as a read
    // error.
    if (!ReadMemoryBlock(device.data(), start + DeviceOffset(), count)) {
        if (!Interrupted())
            Bridge().AddMessage("Cannot read from device");
        return false;
    }
    // Back to image order, so that device[p] and fileBytes[p] belong to the same image address.
    SwapBytePairs(count, device.data());
    for (int p = FindMismatch(device.data(), fileBytes.data(), count); p >= 0;) {
        Bridge().ReplaceLastMessage(
            FormatText("Verify error at address 0x%8.8x: device=0x%2.2x, file=0x%2.2x",
                       start + static_cast<std::uint32_t>(p), device[p], fileBytes[p]));
        // The count runs on across windows, so the limit is for the whole verify: the 101st
        // difference is still listed, then it stops.
        if (++mismatches > kMaxMismatches) {
            Bridge().AddMessage("Too many errors has been found. Verifying stopped.");
            return false;
        }
        // Gives the next ReplaceLastMessage a line of its own; otherwise it would overwrite the
        // difference just listed.
        Bridge().AddMessage("");
        // The result is relative to the byte after p. With differences at 3 and 7, the search from
        // 4 returns 3, and 3 + 1 + 3 gives 7.
        int next = FindMismatch(device.data() + p + 1, fileBytes.data() + p + 1, count - p - 1);
        p = next < 0 ? -1 : p + 1 + next;
    }
    return true;
}

bool CFlashProgrammerHciInterface::ReadImageForVerify(const std::string& fileName) {
    auto openFailure = [&] {
        Bridge().ShowMessageBox(
            "ERROR - HEX file does not exist.\n Please select an existing file.", "",
            MessageKind::Error, FileFailure("read", fileName, hexFileError_));
        Bridge().AddMessage("Verify operation failed");
    };
    // An image already held is used as it is, and the file is not read again.
    return userImage_ || ReadUserImage(fileName, openFailure, "Error while reading File");
}

// Needs userImage_ to be set. The return value is whatever ended the reading: HEX_END_OF_FILE when
// all records decoded, otherwise the fault. It uses the shared hexFile reader, so it must not be
// called in the middle of another pass.
HexRecordResult CFlashProgrammerHciInterface::CountRecords(int& recordCount) {
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxRecordBytes> record{};
    std::uint8_t length = 0;
    std::uint32_t address = 0;
    recordCount = 0;
    hexFile.OpenText(*userImage_);
    HexRecordResult result;
    while ((result = hexFile.ReadRecord(record, length, address)) == HEX_RECORD_OK)
        ++recordCount;
    hexFile.Close();
    return result;
}

bool CFlashProgrammerHciInterface::CheckImageRecords(const std::string& fileName) {
    int recordCount = 0;
    if (!ReadImageForVerify(fileName))
        return false;
    if (CountRecords(recordCount) == HEX_END_OF_FILE)
        return true;
    Bridge().AddMessage("Error while reading File");
    AddImageFaultDetail(fileName, *userImage_);
    return false;
}

// Passes over the image twice: once to count records for the percentage, then to gather adjoining
// records into windows and compare each window with the device.
bool CFlashProgrammerHciInterface::VerifyHexFile(const OperationParameters& parameters) {
    if (!ReadImageForVerify(parameters.hexFileName))
        return false;
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxRecordBytes> record{};
    std::uint8_t length = 0;
    std::uint32_t address = 0;
    int recordCount = 0;
    // Only the count is used here; the loop below checks the result of its own reads.
    CountRecords(recordCount);

    Bridge().AddMessage("Verifying...");
    // If the whole image is found to match on the core, no window has to be compared.
    if (ImageMatchesOnCore()) {
        Bridge().SetProgress(100);
        Bridge().ReplaceLastMessage(VerifyLine(100));
        return true;
    }
    hexFile.OpenText(*userImage_);
    Bridge().ReplaceLastMessage(VerifyLine(0));
    std::array<std::uint8_t, kVerifyWindow> window{};
    std::uint32_t windowStart = 0;
    std::size_t windowLength = 0;
    int processed = 0;
    int shown = 0;
    int mismatches = 0;
    // Compares and empties the window. An empty window succeeds, so a call with nothing gathered
    // does no harm, and each call is also a point where the user's interrupt is noticed.
    auto compare = [&] {
        if (Interrupted())
            return false;
        bool ok =
            windowLength == 0 ||
            CompareVerifyWindow(windowStart, std::span(window.data(), windowLength), mismatches);
        windowLength = 0;
        return ok;
    };

    HexRecordResult result;
    while ((result = hexFile.ReadRecord(record, length, address)) == HEX_RECORD_OK) {
        // Makes room before the record is added. With 16-byte records, twelve fill 192 bytes; the
        // thirteenth would make 208, so the 192 are compared first.
        if (windowLength + length > kVerifyWindow && !compare())
            return false;
        if (length != 0) {
            // A window has a single start address, so a gap or a jump back in the addresses closes
            // it.
            bool adjoins = windowLength != 0 && windowStart + windowLength == address;
            if (windowLength != 0 && !adjoins && !compare())
                return false;
            if (windowLength == 0)
                windowStart = address;
            std::copy_n(record.begin(), length, window.begin() + windowLength);
            windowLength += length;
        }
        // Records count once they are gathered, so 100 can show before the last window is
        // compared. The lower bound of 1 keeps the division valid.
        int percent = 100 * ++processed / std::max(recordCount, 1);
        Bridge().SetProgress(percent);
        if (percent != shown) {
            shown = percent;
            Bridge().ReplaceLastMessage(VerifyLine(percent));
        }
    }
    // Tested before the leftover window, so bytes gathered ahead of a bad record are not compared
    // any more.
    if (result != HEX_END_OF_FILE) {
        Bridge().AddMessage("Error while reading File");
        AddImageFaultDetail(parameters.hexFileName, *userImage_);
        return false;
    }
    // The loop compares a window only when a later record forces it out, so the last one is still
    // waiting here.
    if (!compare())
        return false;
    if (processed < recordCount - 1 || mismatches > 0)
        Bridge().AddMessage("Verifying Failed");
    hexFile.Close();
    // Differences within the limit let the pass run to its end; they make the result a failure
    // only here.
    return mismatches == 0;
}

bool CFlashProgrammerHciInterface::OpenHexForWrite(const std::string& fileName) {
    // Opening for reading serves as the test whether the file exists.
    if (hexFile.Open(fileName, "r")) {
        MessageButton answer = Bridge().ShowMessageBox(
            "The File alread exist. \nOverwrite the File?", "Overwrite", MessageKind::Question);
        // Closed whatever the answer was, because the same hexFile object is opened again for
        // writing below.
        if (!hexFile.Close()) {
            Bridge().AddMessage("Error while closing the HEX file");
            return false;
        }
        if (answer == MessageButton::No) {
            Bridge().AddMessage("Operation Canceled");
            return false;
        }
    }
    if (!hexFile.Open(fileName, "w+b")) {
        Bridge().AddMessage("Error while opening HEX File for write");
        Bridge().AddDetail(FileFailure("write", fileName, hexFile.LastError()));
        return false;
    }
    Bridge().AddMessage("HEX file opened");
    return true;
}

// The file is put in place only when the whole range was read: a failure keeps the old file.
bool CFlashProgrammerHciInterface::ReadToHexFile(std::uint32_t start, std::uint32_t end,
                                                 const OperationParameters& parameters) {
    if (!OpenHexForWrite(parameters.hexFileName))
        return false;
    Bridge().AddMessage("Reading from device");
    Bridge().SetProgress(0);
    RunningPercentage percentage([](int percent) { return FormatText("Reading %d%%", percent); });
    std::array<std::uint8_t, kReadPiece> buffer{};
    // The end is exclusive. With end at or before start the loop is skipped, so the division by a
    // zero total is never reached. The 64 bits keep done * 100 from overflowing on large ranges.
    std::uint64_t total = end > start ? end - start : 0;
    std::uint64_t done = 0;
    for (std::uint32_t position = start; position < end;) {
        if (Interrupted())
            return false;
        // A range of 512 bytes is read as 192, 192 and 128. The piece never passes end, so
        // position stops exactly there.
        std::uint32_t n = std::min(kReadPiece, end - position);
        if (!ReadMemoryBlock(buffer.data(), position + DeviceOffset(),
                             static_cast<std::uint8_t>(n)))
            return false;
        SwapBytePairs(n, buffer.data());
        // Written with the plain position, without the device offset, so that the file can be
        // verified or programmed at the same image addresses.
        if (!hexFile.WriteData(static_cast<std::uint8_t>(n), position, buffer.data())) {
            Bridge().AddMessage("Failed writing file");
            Bridge().AddDetail(FileFailure("write", parameters.hexFileName, hexFile.LastError()));
            return false;
        }
        done += n;
        percentage.Update(static_cast<int>(done * 100 / total));
        position += n;
    }
    // The file takes the place of the old one only once it is complete.
    if (hexFile.WriteEnd() && hexFile.Close())
        return true;
    Bridge().AddMessage("Failed writing file");
    Bridge().AddDetail(FileFailure("write", parameters.hexFileName, hexFile.LastError()));
    return false;
}
