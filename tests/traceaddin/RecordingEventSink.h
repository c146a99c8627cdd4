#pragma once

#include "logger/LoggerEventsBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct LoggedLine {
    int level;
    std::string module;
    std::string text;
    bool operator==(const LoggedLine&) const = default;
    friend void PrintTo(const LoggedLine& line, std::ostream* out) {
        *out << "{" << line.level << ", \"" << line.module << "\", \"" << line.text << "\"}";
    }
};

// A host's event sink that records every AddLog; AddLog may come from the link's thread.
// All sinks of a test may share one journal, which shows the order across sinks.
class RecordingEventSink final : public LoggerEventsBase {
  public:
    struct Journal {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> entries; // "<sink name>: <text>"
    };

    explicit RecordingEventSink(std::string name = "sink",
                                std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : name_(std::move(name)), journal_(std::move(journal)) {}

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }
    HRESULT AddLog(std::int32_t nLogID, std::int16_t nLevel, std::int32_t nFormatID,
                   std::int32_t nFileID, BSTR strFilePath, std::int16_t nLine, BSTR strText,
                   VARIANT varData) override {
        std::lock_guard lock(journal_->mutex);
        lines_.push_back({nLevel, Received(strFilePath), Received(strText)});
        allNumbersZero_ = allNumbersZero_ && nLogID == 0 && nFormatID == 0 && nFileID == 0 &&
                          nLine == 0 && varData.vt == VT_EMPTY;
        journal_->entries.push_back(name_ + ": " + strText);
        journal_->changed.notify_all();
        return failing_ ? E_FAIL : S_OK;
    }

    std::vector<LoggedLine> Lines() {
        std::lock_guard lock(journal_->mutex);
        return lines_;
    }
    // Waits (at most a few seconds) until this sink has seen count lines.
    bool WaitForLines(std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock lock(journal_->mutex);
        return journal_->changed.wait_for(lock, limit, [&] { return lines_.size() >= count; });
    }
    bool AllNumbersZero() {
        std::lock_guard lock(journal_->mutex);
        return allNumbersZero_;
    }
    void SetFailing(bool failing) { failing_ = failing; }
    ULONG References() const { return references_; }

  private:
    // The string as its length says, or what is wrong with the length.
    static std::string Received(BSTR text) {
        std::size_t length = SysStringLen(text);
        if (length == std::strlen(text))
            return std::string(text, length);
        return "<length " + std::to_string(length) + " for \"" + text + "\">";
    }

    std::string name_;
    std::shared_ptr<Journal> journal_;
    std::vector<LoggedLine> lines_;
    bool allNumbersZero_ = true;
    bool failing_ = false;
    std::atomic<ULONG> references_{1};
};
