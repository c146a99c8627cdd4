/*
 * Appends each line's module and text to one shared string and hands them back as views into it,
 * which the next Add or Clear can invalidate.
 */
#include "logger/LineBatch.h"

void LineBatch::Add(qint64 receivedMs, int level, std::string_view module, std::string_view text) {
    // The offset is taken before the appends, so it is where this module starts.
    records_.push_back(
        {receivedMs, level, static_cast<std::uint32_t>(module.size()), bytes_.size(), text.size()});
    bytes_.append(module);
    bytes_.append(text);
}

void LineBatch::Clear() {
    bytes_.clear();
    records_.clear();
}

LineBatch::Line LineBatch::operator[](std::size_t i) const {
    const Record& record = records_[i];
    std::string_view bytes(bytes_);
    return {record.receivedMs, record.level, bytes.substr(record.offset, record.moduleLength),
            bytes.substr(record.offset + record.moduleLength, record.textLength)};
}
