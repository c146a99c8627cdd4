#include "common/SafeFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links in a row as the system itself follows.
constexpr int kMaxLinks = 40;

// The file that path names once the symbolic links at its end are followed, so that the file
// a link names is replaced and the link kept: a link that names nothing yet names the new
// file. Nothing in a loop is ever written, nor a link replaced by a file: ELOOP for a loop.
int ResolveTarget(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat entry {};
        if (lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return 0;
        if (links == kMaxLinks)
            return ELOOP;
        char named[PATH_MAX];
        ssize_t length = readlink(target.c_str(), named, sizeof named - 1);
        if (length < 0)
            return errno;
        std::filesystem::path next(std::string(named, static_cast<std::size_t>(length)));
        target = next.is_absolute() ? next.string()
                                    : (std::filesystem::path(target).parent_path() / next).string();
    }
}

// The umask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
// 0644.
unsigned DefaultMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

} // namespace

SafeFileWriter::~SafeFileWriter() {
    Abort();
}

// Keeps the first failure's errno; false, for returning.
bool SafeFileWriter::Fail(int error) {
    if (error_ == 0)
        error_ = error;
    return false;
}

bool SafeFileWriter::Open(const std::string& path) {
    Abort();
    failed_ = false;
    error_ = 0;
    if (path.empty())
        return Fail(ENOENT);
    if (int error = ResolveTarget(path, target_); error != 0)
        return Fail(error);

    struct stat existing {};
    bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0 || Fail(errno);
    }
    if (exists && access(target_.c_str(), W_OK) != 0)
        return Fail(errno);
    return OpenTemporary(target_, exists ? existing.st_mode & 07777 : DefaultMode());
}

bool SafeFileWriter::OpenTemporary(const std::string& target, unsigned mode) {
    // Being in the target's folder keeps the later rename within one file system.
    std::string pattern = target + ".tmpXXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return Fail(errno);
    temporary_ = pattern;
    // mkostemp creates the file with mode 0600, whatever the target had.
    if (fchmod(fd_, mode) != 0) {
        Fail(errno);
        Abort();
        return false;
    }
    return true;
}

bool SafeFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failed_ = true;
            return Fail(written < 0 ? errno : ENOSPC);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (fd_ < 0)
        return Fail(EBADF);
    bool ok = !failed_;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (ok && !temporary_.empty() && fsync(fd_) != 0)
        ok = Fail(errno);
    if (close(fd_) != 0)
        ok = Fail(errno);
    fd_ = -1;
    if (temporary_.empty())
        return ok;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    // Still ok here means the rename failed; its errno is kept before unlink can change it.
    if (ok)
        Fail(errno);
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

void SafeFileWriter::Abort() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteFileSafely(const std::string& path, std::string_view text, int* error) {
    SafeFileWriter writer;
    bool written = writer.Open(path) && writer.Write(text) && writer.Commit();
    if (error)
        *error = writer.Error();
    return written;
}
