#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lines on their way into the store, kept as compactly as there: the bytes of all modules and
// texts in one string and a record per line. A flood's batch costs two allocations instead
// of two per line, on the add-ins' threads and again on the window's.
class LineBatch {
  public:
    struct Line {
        qint64 receivedMs;
        int level;
        std::string_view module;
        std::string_view text;
    };

    void Add(qint64 receivedMs, int level, std::string_view module, std::string_view text);
    // Forgets the lines and keeps the room they took.
    void Clear();
    std::size_t Size() const { return records_.size(); }
    bool Empty() const { return records_.empty(); }
    Line operator[](std::size_t i) const;
    // The memory the batch holds, lines or not.
    std::size_t Room() const { return bytes_.capacity() + records_.capacity() * sizeof(Record); }

  private:
    struct Record {
        qint64 receivedMs;
        int level;
        std::uint32_t moduleLength;
        std::size_t offset; // of the module, the text right after it
        std::size_t textLength;
    };

    std::string bytes_;
    std::vector<Record> records_;
};
