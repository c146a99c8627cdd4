/*
 * Keeps the lines in two deques, text blocks and record chunks, both filled at the back and
 * emptied from the front. Append interns the module, copies the text, pushes a record and then has
 * DropOldest enforce the limit. Records are found by running numbers, which firstBlock_ and
 * firstChunkSeq_ turn into places in the deques, so whatever pops a front must advance its base as
 * well.
 */
#include "logger/LogLineStore.h"

#include <algorithm>
#include <cstring>
#include <limits>

LogLineStore::LogLineStore(std::size_t maxLines) : maxLines_(std::max<std::size_t>(maxLines, 1)) {}

// An id is a place in both modules_ and moduleNames_, so the two grow together and nothing is
// taken out, not even by Clear.
std::uint16_t LogLineStore::InternModule(std::string_view module) {
    if (lastModule_ < modules_.size() && modules_[lastModule_] == module)
        return lastModule_;
    auto known = moduleIds_.find(module);
    if (known != moduleIds_.end())
        return lastModule_ = known->second;
    // Module names come from a table of the driver's modules; should a target invent more
    // than an id can count, the rest share the last id.
    if (modules_.size() > std::numeric_limits<std::uint16_t>::max())
        return std::numeric_limits<std::uint16_t>::max();
    auto id = static_cast<std::uint16_t>(modules_.size());
    modules_.emplace_back(module);
    moduleNames_.push_back(QString::fromUtf8(module.data(), static_cast<qsizetype>(module.size())));
    moduleIds_.emplace(module, id);
    return lastModule_ = id;
}

void LogLineStore::Append(qint64 receivedMs, int level, std::string_view module,
                          std::string_view text) {
    std::uint16_t moduleId = InternModule(module);
    // A text over 4 MiB is cut, so that a line lies whole within one block.
    std::size_t length = std::min(text.size(), BlockSize);
    if (blockUsed_ + length > BlockSize) {
        blocks_.push_back(std::make_unique<char[]>(BlockSize));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, text.data(), length);
    auto block = static_cast<std::uint32_t>(firstBlock_ + blocks_.size() - 1);
    PushLine({receivedMs, block, static_cast<std::uint32_t>(blockUsed_),
              static_cast<std::uint32_t>(length), static_cast<std::int16_t>(level), moduleId});
    blockUsed_ += length;
    DropOldest();
}

void LogLineStore::PushLine(const Line& line) {
    // With 4096 records to a chunk, place 5000 is slot 904 of chunk 1. A place just past the last
    // chunk calls for a new one.
    std::size_t place = static_cast<std::size_t>(end_ - firstChunkSeq_);
    if (place == chunks_.size() * ChunkSize)
        chunks_.push_back(std::make_unique<Line[]>(ChunkSize));
    chunks_[place >> ChunkShift][place & (ChunkSize - 1)] = line;
    ++end_;
    timeline_.Add(line.receivedMs, line.level);
}

void LogLineStore::PopLine() {
    // The record is read before first_ moves on, as its chunk may be freed below.
    timeline_.Remove(At(first_).receivedMs, At(first_).level);
    ++first_;
    if (first_ - firstChunkSeq_ == ChunkSize) {
        chunks_.pop_front();
        firstChunkSeq_ += ChunkSize;
    }
}

void LogLineStore::DropOldest() {
    while (Size() > maxLines_) {
        PopLine();
        ++dropped_;
    }
    // The newest block stays: it is being filled.
    while (blocks_.size() > 1 && (Size() == 0 || At(first_).block != firstBlock_)) {
        blocks_.pop_front();
        ++firstBlock_;
    }
}

void LogLineStore::Clear() {
    first_ = firstChunkSeq_ = end_;
    chunks_.clear();
    timeline_.Clear();
    // Block numbers run on like line numbers, past the blocks given up here.
    firstBlock_ += static_cast<std::uint32_t>(blocks_.size());
    blocks_.clear();
    blockUsed_ = BlockSize;
}

void LogLineStore::SetMaxLines(std::size_t maxLines) {
    maxLines_ = std::max<std::size_t>(maxLines, 1);
    DropOldest();
}

std::size_t LogLineStore::Bytes() const {
    std::size_t names = 0;
    for (const std::string& module : modules_)
        names += module.size() + sizeof(std::string) + sizeof(QString);
    return blocks_.size() * BlockSize + chunks_.size() * ChunkSize * sizeof(Line) + names;
}

// seq must be stored and before end. Texts in a block touch, so offsets 100 and 120 with lengths
// 20 and 30 make one run of 50 bytes.
LogLineStore::TextRun LogLineStore::Run(Seq seq, Seq end) const {
    const Line& first = At(seq);
    // The records are in the order of their blocks: the run ends at the first of a later one.
    Seq low = seq + 1;
    Seq high = end;
    while (low < high) {
        Seq middle = low + (high - low) / 2;
        if (At(middle).block == first.block)
            low = middle + 1;
        else
            high = middle;
    }
    const Line& last = At(low - 1);
    return {{blocks_[first.block - firstBlock_].get() + first.offset,
             last.offset + last.length - first.offset},
            low};
}

// For times 10, 20, 20, 30, asking for 20 gives the second line and 25 the fourth.
LogLineStore::Seq LogLineStore::SeqAtTime(qint64 ms) const {
    Seq low = first_;
    Seq high = end_;
    while (low < high) {
        Seq middle = low + (high - low) / 2;
        if (At(middle).receivedMs < ms)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
