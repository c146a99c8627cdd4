#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes a file so that an existing one is never lost when the write fails: a regular file
// (or a new one) is written to a temporary file beside it and renamed over it on Commit,
// keeping the old file's permissions. What is not a regular file (a pipe, a device,
// /dev/stdout) is written directly. A symbolic link is followed to the file it names (made
// new where the link names nothing yet) and stays a link; a loop of links fails with ELOOP.
// A write error makes Commit fail.
class SafeFileWriter {
  public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    bool Open(const std::string& path);
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Finishes the file; false when any write failed or the file could not be put in place.
    bool Commit();
    // Drops what was written; the old file stays as it was.
    void Abort();
    // The errno of the first failure, 0 when nothing failed.
    int Error() const { return error_; }

  private:
    bool OpenTemporary(const std::string& target, unsigned mode);
    bool Fail(int error);

    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
    std::string target_;
    std::string temporary_; // empty when writing directly
};

// Writes the whole text with SafeFileWriter; false on any failure, with its errno in error.
bool WriteFileSafely(const std::string& path, std::string_view text, int* error = nullptr);
