#pragma once

#include <string>
#include <vector>

struct SourceLine {
    int severity;
    int module;
    std::string text;
};

// Where the target's trace lines come from: a script file, or a generator that walks the
// severities and modules with texts a driver might write.
class TraceLineSource {
  public:
    // Generated lines; texts padded with '.' to lineLength when it is longer.
    explicit TraceLineSource(std::size_t lineLength = 0) : lineLength_(lineLength) {}
    // Reads a script ("SEVERITY MODULE TEXT" per line, # starts a remark); false with a reason.
    bool LoadScript(const std::string& path, bool loop, std::string& error);

    // The next line; false at the end of a script that does not loop.
    bool Next(SourceLine& line);

  private:
    std::vector<SourceLine> script_;
    bool fromScript_ = false;
    bool loop_ = false;
    std::size_t next_ = 0;
    std::size_t lineLength_ = 0;
};
