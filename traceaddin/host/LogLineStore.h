#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Log lines kept compactly, so that millions fit: the texts as UTF-8 in large blocks, each
// module name once.
class LogLineStore {
  public:
    void Append(qint64 receivedMs, int level, std::string_view module, std::string_view text);
    void Clear();

    std::size_t Size() const { return lines_.size(); }
    qint64 Received(std::size_t row) const { return lines_[row].receivedMs; }
    int Level(std::size_t row) const { return lines_[row].level; }
    const QString& Module(std::size_t row) const { return modules_[lines_[row].module]; }
    std::string_view Text(std::size_t row) const;
    // Whether the text or the module name holds needle, ignoring case.
    bool Matches(std::size_t row, const QString& needle) const;

  private:
    struct Line {
        qint64 receivedMs;
        std::int16_t level;
        std::uint16_t module;
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    static constexpr std::size_t BlockSize = 4 << 20;

    std::vector<Line> lines_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = BlockSize;
    std::vector<QString> modules_;
    std::unordered_map<std::string, std::uint16_t> moduleIds_;
};
