#pragma once

#include "LogTableModel.h"

#include <mutex>
#include <vector>

// Lines handed over from the add-ins' threads to the window's thread.
class PendingLines {
  public:
    void Add(int level, std::string_view module, std::string_view text);
    std::vector<LogTableModel::PendingLine> Take();

  private:
    std::mutex mutex_;
    std::vector<LogTableModel::PendingLine> lines_;
};
