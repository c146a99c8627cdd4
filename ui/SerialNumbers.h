#pragma once

#include <cstdint>
#include <optional>
#include <string>

// --serial-number ADDRESS:BYTES:FIRST[:STEP]: where each board's number goes and how they count.
struct SerialNumberPlan {
    std::uint32_t address = 0;
    unsigned bytes = 4; // 1 to 8, least significant byte at ADDRESS, as an ARM core reads it
    std::uint64_t first = 0;
    std::uint64_t step = 1;
};

std::optional<SerialNumberPlan> ParseSerialNumberPlan(const std::string& text);

// The numbers handed out, kept in a file that stations sharing it lock while they take or give
// back a number: the next number never handed out, and those given back by boards that failed.
// A number taken is used up once its board passed; one whose board failed is given back, and
// the next board takes it. A station that dies while a board runs loses that board's number.
class SerialNumberStore {
  public:
    SerialNumberStore(std::string path, SerialNumberPlan plan)
        : path_(std::move(path)), plan_(plan) {}

    // The folder of the state file, $XDG_STATE_HOME/corvane (~/.local/state/corvane).
    static std::string DefaultPath();

    std::optional<std::uint64_t> Take(std::string& error);
    bool GiveBack(std::uint64_t number, std::string& error);

  private:
    template <typename Change> bool Locked(Change change, std::string& error);

    std::string path_;
    SerialNumberPlan plan_;
};

// The Intel HEX text with the number written at the plan's address: the bytes of the data
// records that cover it are changed (their checksums with them), so that no address is
// written twice; bytes no record covers get records of their own before the end record.
std::string WithSerialNumber(const std::string& hexText, const SerialNumberPlan& plan,
                             std::uint64_t number);
