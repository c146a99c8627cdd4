/*
 * Supplies trace lines one at a time through Next, either from a script loaded beforehand into
 * memory or computed from a running counter. Both ways share next_, as script index or as line
 * number, so LoadScript belongs before the first Next.
 */
#include "sim/tracetarget/TraceLineSource.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr int ModuleCount = 49;
constexpr int SeverityCount = 7;

// Each text needs exactly one %u, because Next passes one unsigned argument to whichever it picks.
constexpr std::array<const char*, 6> Texts = {
    "scan complete, %u BSS found",    "rx frame %u: rssi -61 dBm, rate 54 Mbps",
    "tx queue %u: 3 packets pending", "power save: entering doze, beacon %u",
    "association request %u sent",    "key installed for peer %u"};

bool ParseScriptLine(const std::string& text, SourceLine& line) {
    std::istringstream in(text);
    if (!(in >> line.severity >> line.module) || line.severity < 0 || line.severity > 255 ||
        line.module < 0 || line.module > 255)
        return false;
    // Blanks before the text are dropped; a line with just two numbers is valid and has an empty
    // text.
    std::getline(in >> std::ws, line.text);
    return true;
}

} // namespace

bool TraceLineSource::LoadScript(const std::string& path, bool loop, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#')
            continue;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        SourceLine line;
        if (!ParseScriptLine(text, line)) {
            error = path + ":" + std::to_string(number) +
                    ": expected SEVERITY MODULE TEXT, numbers from 0 to 255";
            return false;
        }
        script_.push_back(line);
    }
    fromScript_ = true;
    loop_ = loop;
    return true;
}

bool TraceLineSource::Next(SourceLine& line) {
    if (fromScript_) {
        // Wrapping comes before the end check, so an empty script that loops returns false instead
        // of reading past the vector.
        if (next_ == script_.size() && loop_)
            next_ = 0;
        if (next_ == script_.size())
            return false;
        line = script_[next_++];
        return true;
    }
    auto n = static_cast<unsigned>(next_++);
    line.severity = static_cast<int>(n % SeverityCount) + 1;
    line.module = static_cast<int>(n % ModuleCount);
    char text[96];
    std::snprintf(text, sizeof text, Texts[n % Texts.size()], n);
    line.text = text;
    if (line.text.size() < lineLength_)
        line.text.resize(lineLength_, '.');
    return true;
}
