#include "LogLineStore.h"

#include <algorithm>
#include <cstring>

void LogLineStore::Append(qint64 receivedMs, int level, std::string_view module,
                          std::string_view text) {
    auto known = moduleIds_.find(std::string(module));
    std::uint16_t moduleId = 0;
    if (known != moduleIds_.end()) {
        moduleId = known->second;
    } else {
        moduleId = static_cast<std::uint16_t>(modules_.size());
        modules_.push_back(QString::fromUtf8(module.data(), static_cast<qsizetype>(module.size())));
        moduleIds_.emplace(module, moduleId);
    }
    std::size_t length = std::min(text.size(), BlockSize);
    if (blockUsed_ + length > BlockSize) {
        blocks_.push_back(std::make_unique<char[]>(BlockSize));
        blockUsed_ = 0;
    }
    std::memcpy(blocks_.back().get() + blockUsed_, text.data(), length);
    lines_.push_back({receivedMs, static_cast<std::int16_t>(level), moduleId,
                      static_cast<std::uint32_t>(blocks_.size() - 1),
                      static_cast<std::uint32_t>(blockUsed_), static_cast<std::uint32_t>(length)});
    blockUsed_ += length;
}

void LogLineStore::Clear() {
    lines_.clear();
    blocks_.clear();
    blockUsed_ = BlockSize;
}

std::string_view LogLineStore::Text(std::size_t row) const {
    const Line& line = lines_[row];
    return {blocks_[line.block].get() + line.offset, line.length};
}

bool LogLineStore::Matches(std::size_t row, const QString& needle) const {
    std::string_view text = Text(row);
    return Module(row).contains(needle, Qt::CaseInsensitive) ||
           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
               .contains(needle, Qt::CaseInsensitive);
}
