#pragma once

#include "common/SafeFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Records every HCI packet of a session in the btsnoop format (HCI UART, H4), so that packet
// analysers open it. The file is put in place by Close; records are written as they come.
class BtsnoopLog {
  public:
    enum class Direction { Sent, Received };

    bool Open(const std::string& path);
    // packet starts with its H4 indicator byte.
    void Record(Direction direction, const std::uint8_t* packet, std::size_t length);
    // False when any write failed.
    bool Close();
    // The errno of the first failure to open or write the file.
    int Error() const { return file_.Error(); }

  private:
    SafeFileWriter file_;
    bool open_ = false;
};
