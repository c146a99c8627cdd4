#pragma once

#include "ui/AdapterIdentity.h"
#include "ui/BoardProgress.h"
#include "ui/ImageFacts.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The version of the report's objects; a reader checks it before it reads the fields.
inline constexpr int kBoardReportSchema = 1;

struct BoardAttempt {
    std::string board;
    std::string port;
    AdapterIdentity adapter;
    int attempt = 1;
    std::chrono::system_clock::time_point start, end;
    std::string result; // passed, failed, interrupted, crashed
    int exitStatus = 0;
    std::optional<std::uint64_t> serialNumber;
};

// --report FILE: one JSON object a line, appended and flushed to the disk as each attempt ends,
// so that a power cut loses at most the attempts under way.
class BoardReport {
  public:
    // No file: nothing is written.
    bool Open(const std::string& path, std::string& error);
    ~BoardReport();

    void AddAttempt(const BoardAttempt& attempt, const BoardProgress& progress,
                    const ImageFacts& image, const std::string& flashType,
                    const std::string& sequence);
    void AddSummary(const std::vector<std::string>& passed, const std::vector<std::string>& failed);

  private:
    void WriteLine(const std::string& line);

    std::FILE* file_ = nullptr;
};
