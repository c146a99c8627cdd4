/*
 * Stores line texts back to back in large blocks, with a record per line that points into them.
 * Append interns the module name, copies the text, adds the record and then lets DropOldest
 * enforce the limit. Line and block numbers only count upwards, so records stay valid while the
 * front of either deque is removed.
 */
#include "LogLineStore.h"

#include <algorithm>
#include <cstring>
#include <limits>

LogLineStore::LogLineStore(std::size_t maxLines) : maxLines_(std::max<std::size_t>(maxLines, 1)) {}

// modules_ and moduleNames_ grow together, so one id indexes both. Names outlive dropped and
// cleared lines, which keeps ids stable.
std::uint16_t LogLineStore::InternModule(std::string_view module) {
    auto known = moduleIds_.find(std::string(module));
    if (known != moduleIds_.end())
        return known->second;
    // Module names come from a table of the driver's modules; should a target invent more
    // than an id can count, the rest share the last id.
    if (modules_.size() > std::numeric_limits<std::uint16_t>::max())
        return std::numeric_limits<std::uint16_t>::max();
    auto id = static_cast<std::uint16_t>(modules_.size());
    modules_.emplace_back(module);
    moduleNames_.push_back(QString::fromUtf8(module.data(), static_cast<qsizetype>(module.size())));
    moduleIds_.emplace(module, id);
    return id;
}

void LogLineStore::Append(qint64 receivedMs, int level, std::string_view module,
                          std::string_view text) {
    std::uint16_t moduleId = InternModule(module);
    // A text lies within a single block, so anything beyond 4 MiB is cut off.
    std::size_t length = std::min(text.size(), BlockSize);
    if (blockUsed_ + length > BlockSize) {
        blocks_.push_back(std::make_unique<char[]>(BlockSize));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, text.data(), length);
    // The number is absolute: with firstBlock_ 3 and two blocks held, the newest is 4, and Text
    // subtracts firstBlock_ to find it.
    auto block = static_cast<std::uint32_t>(firstBlock_ + blocks_.size() - 1);
    lines_.push_back({receivedMs, block, static_cast<std::uint32_t>(blockUsed_),
                      static_cast<std::uint32_t>(length), static_cast<std::int16_t>(level),
                      moduleId});
    blockUsed_ += length;
    DropOldest();
}

void LogLineStore::DropOldest() {
    while (lines_.size() > maxLines_) {
        lines_.pop_front();
        ++first_;
        ++dropped_;
    }
    // The newest block stays: it is being filled.
    while (blocks_.size() > 1 && (lines_.empty() || lines_.front().block != firstBlock_)) {
        blocks_.pop_front();
        ++firstBlock_;
    }
}

void LogLineStore::Clear() {
    // End() depends on the size of lines_, so it must be read before they are cleared.
    first_ = End();
    lines_.clear();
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
    return blocks_.size() * BlockSize + lines_.size() * sizeof(Line) + names;
}

// The view points into the block and is valid only until the line is dropped or cleared. seq must
// lie from First() up to, but not including, End(); nothing checks it.
std::string_view LogLineStore::Text(Seq seq) const {
    const Line& line = At(seq);
    return {blocks_[line.block - firstBlock_].get() + line.offset, line.length};
}
