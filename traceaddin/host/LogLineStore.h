#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Log lines kept compactly and bounded, so that millions fit and a flood cannot fill the
// memory: the texts as UTF-8 in large blocks, a fixed record per line, each module name once.
// Beyond the limit the oldest lines go, whole blocks at a time. Every line keeps its number
// for good (Seq): the first line ever is 0, and dropping old lines never renumbers the rest.
class LogLineStore {
  public:
    using Seq = std::uint64_t;
    static constexpr std::size_t DefaultMaxLines = 5'000'000;

    explicit LogLineStore(std::size_t maxLines = DefaultMaxLines);

    void Append(qint64 receivedMs, int level, std::string_view module, std::string_view text);
    // Forgets every line; the numbers go on from where they were.
    void Clear();
    // At least one line is kept.
    void SetMaxLines(std::size_t maxLines);
    std::size_t MaxLines() const { return maxLines_; }

    Seq First() const { return first_; }
    Seq End() const { return first_ + lines_.size(); }
    std::size_t Size() const { return lines_.size(); }
    // The lines that went because of the limit (not those cleared).
    std::uint64_t Dropped() const { return dropped_; }
    // What the lines take: blocks, records and module names.
    std::size_t Bytes() const;

    qint64 Received(Seq seq) const { return At(seq).receivedMs; }
    int Level(Seq seq) const { return At(seq).level; }
    std::size_t ModuleId(Seq seq) const { return At(seq).module; }
    const QString& Module(Seq seq) const { return moduleNames_[At(seq).module]; }
    std::string_view Text(Seq seq) const;

    std::size_t ModuleCount() const { return modules_.size(); }
    const std::string& ModuleBytes(std::size_t id) const { return modules_[id]; }
    const QString& ModuleName(std::size_t id) const { return moduleNames_[id]; }

  private:
    struct Line {
        qint64 receivedMs;
        std::uint32_t block; // counted from the first block ever
        std::uint32_t offset;
        std::uint32_t length;
        std::int16_t level;
        std::uint16_t module;
    };
    static constexpr std::size_t BlockSize = 4 << 20;

    const Line& At(Seq seq) const { return lines_[static_cast<std::size_t>(seq - first_)]; }
    std::uint16_t InternModule(std::string_view module);
    void DropOldest();

    std::size_t maxLines_;
    std::deque<Line> lines_;
    Seq first_ = 0;
    std::uint64_t dropped_ = 0;
    std::deque<std::unique_ptr<char[]>> blocks_;
    std::uint32_t firstBlock_ = 0;
    std::size_t blockUsed_ = BlockSize;
    std::vector<std::string> modules_;
    std::vector<QString> moduleNames_;
    std::unordered_map<std::string, std::uint16_t> moduleIds_;
};
