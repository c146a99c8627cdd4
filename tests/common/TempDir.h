#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, its name starting with prefix, removed
// with everything in it.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "talvix-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Everything written to a stream opened with tmpfile(), which is closed afterwards.
std::string TakeStreamText(std::FILE* stream);
