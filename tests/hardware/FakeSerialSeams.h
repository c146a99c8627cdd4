#pragma once

#include "hardware/SerialLineControl.h"
#include "hardware/SerialMessageBox.h"

#include <string>
#include <utility>
#include <vector>

// Records the boxes instead of showing them.
class RecordingMessageBox : public SerialMessageBox {
  public:
    void ShowError(const std::string& text, const std::string& caption) override {
        boxes.emplace_back(text, caption);
    }
    std::vector<std::pair<std::string, std::string>> boxes; // text, caption
};

// Modem lines as levels (both high, as Linux leaves them after opening), and settings calls
// that fail on demand.
class FakeLineControl : public SerialLineControl {
  public:
    bool GetSettings(int, termios& settings) override {
        settings = stored;
        return !failGet;
    }
    bool SetSettings(int, const termios& settings) override {
        if (failSet)
            return false;
        stored = settings;
        return true;
    }
    bool RaiseModemLines(int, int lines) override { return Change(lines, true); }
    bool LowerModemLines(int, int lines) override { return Change(lines, false); }

    bool dtr = true;
    bool rts = true;
    bool failGet = false;
    bool failSet = false;
    termios stored{};

  private:
    bool Change(int lines, bool level) {
        if (lines & TIOCM_DTR)
            dtr = level;
        if (lines & TIOCM_RTS)
            rts = level;
        return false; // as on a pseudo-terminal: the caller must not depend on it
    }
};
