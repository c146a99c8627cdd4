#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The two forms in which zelto-logger writes a log line, to standard output, to files and to
// the clipboard; each ends with a line feed and is one line whatever the text holds.
//
// Text: the receive time (IsoTime.h, when asked for), the level number, the module name and
// the text, separated by tabs, module and text escaped as in EscapedText.h.
// JSON: one object with "time", "level", "level_name", "module", "text" and "peer", its
// strings escaped as JSON asks, control characters (also U+007F to U+009F) as \u00XX.
enum class LineForm { Text, Json };

struct LineFields {
    std::int64_t receivedMs = 0;
    int level = 0;
    std::string_view module;
    std::string_view text;
    std::string_view peer; // the target's address, or empty
};

// The most bytes a line of fields can take in either form.
std::size_t MaxLineSize(const LineFields& fields);
// Writes the line at out, which has room for MaxLineSize(fields); the end of what was written.
char* WriteLine(char* out, LineForm form, const LineFields& fields, bool withTime);
std::string FormattedLine(LineForm form, const LineFields& fields, bool withTime);
