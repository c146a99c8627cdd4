#pragma once

#include "logger/TimelineBins.h"

#include <QString>

#include <algorithm>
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
    Seq End() const { return end_; }
    std::size_t Size() const { return static_cast<std::size_t>(end_ - first_); }
    // The lines that went because of the limit (not those cleared).
    std::uint64_t Dropped() const { return dropped_; }
    // What the lines take: blocks, records and module names.
    std::size_t Bytes() const;

    qint64 Received(Seq seq) const { return At(seq).receivedMs; }
    int Level(Seq seq) const { return At(seq).level; }
    std::size_t ModuleId(Seq seq) const { return At(seq).module; }
    const QString& Module(Seq seq) const { return moduleNames_[At(seq).module]; }
    std::string_view Text(Seq seq) const {
        const Line& line = At(seq);
        return {blocks_[line.block - firstBlock_].get() + line.offset, line.length};
    }

    // What a filter looks at, from one record.
    struct LineView {
        int level;
        std::size_t module;
        std::string_view text;
    };
    LineView View(Seq seq) const {
        const Line& line = At(seq);
        return {line.level,
                line.module,
                {blocks_[line.block - firstBlock_].get() + line.offset, line.length}};
    }

    // The texts of the lines from seq on (before end) that lie one after the other in one
    // block, as one run of bytes, so that a search can go over many lines at once; runEnd is
    // the first line after them.
    struct TextRun {
        std::string_view bytes;
        Seq runEnd;
    };
    TextRun Run(Seq seq, Seq end) const;

    // Calls visit(seq, view) for the lines from seq to end. It walks the records chunk by
    // chunk in place: a filter goes over a million lines in one pass, and looking each one up
    // by its number took a fifth of that pass.
    template <typename Visit> void ForEachLine(Seq seq, Seq end, Visit&& visit) const {
        while (seq < end) {
            auto place = static_cast<std::size_t>((seq - firstChunkSeq_) & (ChunkSize - 1));
            const Line* line = &At(seq);
            Seq chunkEnd = std::min<Seq>(end, seq + (ChunkSize - place));
            std::uint32_t block = line->block;
            const char* bytes = blocks_[block - firstBlock_].get();
            for (; seq < chunkEnd; ++seq, ++line) {
                if (line->block != block) {
                    block = line->block;
                    bytes = blocks_[block - firstBlock_].get();
                }
                visit(seq,
                      LineView{line->level, line->module, {bytes + line->offset, line->length}});
            }
        }
    }

    // The stored lines per interval of time, kept up as lines come and go.
    const TimelineBins& Timeline() const { return timeline_; }
    // The first stored line received at ms or later (End() when none is); the lines come in
    // the order of their times.
    Seq SeqAtTime(qint64 ms) const;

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
    // Records come in chunks of a power of two, so that finding one is a shift and a mask
    // (a deque of records divides by its odd node size on every access).
    static constexpr unsigned ChunkShift = 12;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkShift;

    const Line& At(Seq seq) const {
        Seq offset = seq - firstChunkSeq_;
        return chunks_[static_cast<std::size_t>(offset >> ChunkShift)]
                      [static_cast<std::size_t>(offset & (ChunkSize - 1))];
    }
    void PushLine(const Line& line);
    void PopLine();
    std::uint16_t InternModule(std::string_view module);
    void DropOldest();

    std::size_t maxLines_;
    std::deque<std::unique_ptr<Line[]>> chunks_;
    Seq firstChunkSeq_ = 0; // the line in the first chunk's first place
    Seq first_ = 0;
    Seq end_ = 0;
    std::uint64_t dropped_ = 0;
    std::deque<std::unique_ptr<char[]>> blocks_;
    std::uint32_t firstBlock_ = 0;
    std::size_t blockUsed_ = BlockSize;
    std::vector<std::string> modules_;
    std::vector<QString> moduleNames_;
    // Looked up by string_view, without making a string per line.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };
    std::unordered_map<std::string, std::uint16_t, NameHash, std::equal_to<>> moduleIds_;
    TimelineBins timeline_;
    // A target sends runs of lines of one module.
    std::uint16_t lastModule_ = 0;
};
