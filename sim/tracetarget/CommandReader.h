#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TargetCommand {
    std::string bytes; // as they arrived, framing included
    std::string text;
    bool framed = false;
};

// Splits what the add-in sends into commands. A command starting with 0xFF carries its length
// (16 bits, low byte first); a plain one is recognised by its text: "51" and "50" take two
// characters, "42..." fifteen and "45..." fifty-two; anything else takes what has arrived.
class CommandReader {
  public:
    void Feed(std::string_view bytes);
    // The commands complete so far, removed from the reader.
    std::vector<TargetCommand> Take();

  private:
    bool TakeOne();

    std::string pending_;
    std::vector<TargetCommand> done_;
};
