#include "datafiles/CFlashProgrammerHexFile.h"

#include <cerrno>

CFlashProgrammerHexFile::~CFlashProgrammerHexFile() {
    if (file_)
        std::fclose(file_);
}

bool CFlashProgrammerHexFile::Open(const std::string& fileName, const std::string& mode) {
    Close();
    lastError_ = 0;
    if (mode.starts_with('r')) {
        file_ = std::fopen(fileName.c_str(), mode.c_str());
        if (!file_) {
            lastError_ = errno;
            return false;
        }
    } else if (mode.starts_with('w')) {
        // Held locally until it has opened, so a failed open leaves writer_ null and Close has
        // nothing to commit.
        auto writer = std::make_unique<SafeFileWriter>();
        if (!writer->Open(fileName)) {
            lastError_ = writer->Error();
            return false;
        }
        writer_ = std::move(writer);
    } else {
        lastError_ = EINVAL;
        return false;
    }
    segmentBase_ = 0;
    linearBase_ = 0;
    lastUpperAddressWritten_ = 0;
    return true;
}

bool CFlashProgrammerHexFile::OpenText(std::string_view text) {
    Close();
    lastError_ = 0;
    // Read only: the stream never writes into the text.
    static char nothing = '\0';
    file_ = fmemopen(text.empty() ? &nothing : const_cast<char*>(text.data()), text.size(), "r");
    if (!file_) {
        lastError_ = errno;
        return false;
    }
    segmentBase_ = 0;
    linearBase_ = 0;
    return true;
}

// A stream whose close failed is gone all the same, so it is forgotten rather than closed twice.
bool CFlashProgrammerHexFile::Close() {
    bool closed = true;
    if (file_ && std::fclose(file_) != 0) {
        closed = false;
        lastError_ = errno;
    }
    // Only this Commit puts a written file in place. Its error is copied because the writer is
    // destroyed below.
    if (writer_ && !writer_->Commit()) {
        closed = false;
        lastError_ = writer_->Error();
    }
    file_ = nullptr;
    writer_.reset();
    return closed;
}
