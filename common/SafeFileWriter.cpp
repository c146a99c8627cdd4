#include "SafeFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A symlink is followed, so that the file it names is replaced and the link kept.
std::string ResolveTarget(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

unsigned DefaultMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

} // namespace

SafeFileWriter::~SafeFileWriter() {
    Abort();
}

bool SafeFileWriter::Open(const std::string& path) {
    Abort();
    failed_ = false;
    if (path.empty())
        return false;
    target_ = ResolveTarget(path);

    struct stat existing {};
    bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0;
    }
    if (exists && access(target_.c_str(), W_OK) != 0)
        return false;
    return OpenTemporary(target_, exists ? existing.st_mode & 07777 : DefaultMode());
}

bool SafeFileWriter::OpenTemporary(const std::string& target, unsigned mode) {
    std::string pattern = target + ".tmpXXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    temporary_ = pattern;
    if (fchmod(fd_, mode) != 0) {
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
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (fd_ < 0)
        return false;
    bool ok = !failed_;
    if (!temporary_.empty())
        ok = ok && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (temporary_.empty())
        return ok;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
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

bool WriteFileSafely(const std::string& path, std::string_view text) {
    SafeFileWriter writer;
    return writer.Open(path) && writer.Write(text) && writer.Commit();
}
