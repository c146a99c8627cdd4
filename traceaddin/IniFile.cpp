/*
 * Parses INI text into a list of raw lines and answers every query by scanning those lines again,
 * with no separate index to keep in step. FindSection gives the line range of a section and
 * FindKey searches within it; Value and SetValue are built on both. Edits replace, insert or erase
 * whole lines, so a Range is out of date after any change to their number. ReadIniFile and
 * WriteIniFile move the text between disk and object.
 */
#include "traceaddin/IniFile.h"

#include "common/SafeFileWriter.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kBlanks = " \t";

// Returns a view into the given text, empty when there is nothing but blanks, so the text must
// outlive the result.
std::string_view Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// A line as stored, without the carriage return of a CR LF line end.
std::string_view Content(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// "[name]", blanks allowed before it; the name runs to the last ']' so that a name holding
// ']' reads back as it was written.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view text = Trim(Content(line));
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    std::size_t close = text.rfind(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // close is at least 1, as position 0 holds '['. For "[a]b]" it is 4, and the three characters
    // from 1 on give "a]b".
    return text.substr(1, close - 1);
}

// "key = value"; comments and lines without '=' hold no key.
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view text = Trim(Content(line));
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return std::nullopt;
    // The first '=' separates key and value, so "a=b=c" has the key "a" and the value "b=c".
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Trim(text.substr(0, equals));
}

// Expects a line in which KeyOf found a key; without an '=' the whole line would come back as the
// value.
std::string ValueOf(std::string_view line) {
    std::string_view text = Content(line);
    return std::string(Trim(text.substr(text.find('=') + 1)));
}

} // namespace

IniFile IniFile::Parse(std::string_view text) {
    // Some editors save a byte-order mark; it would hide the first section. None is written.
    // An editor that took an earlier mark for text adds its own in front: all are skipped, so
    // that the text written reads back as it was.
    constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
    while (text.starts_with(Utf8ByteOrderMark))
        text.remove_prefix(Utf8ByteOrderMark.size());
    IniFile file;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        // Without a newline, substr(0, npos) takes the rest as the last line. A newline at the
        // very end adds no empty line after it.
        file.lines_.emplace_back(text.substr(0, newline));
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    // The first line decides the line end for lines added later; lines already there keep their
    // own.
    if (!file.lines_.empty())
        file.crlf_ = file.lines_.front().ends_with('\r');
    return file;
}

std::string IniFile::Line(const std::string& content) const {
    return crlf_ ? content + "\r" : content;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        if (auto name = SectionOf(line))
            names.emplace_back(*name);
    }
    return names;
}

bool IniFile::HasSection(const std::string& section) const {
    return FindSection(section).has_value();
}

// A section runs from its header to the next header of whatever name, or to the end of the file.
// Of several sections with the same name, the first is returned.
std::optional<IniFile::Range> IniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // A line that is no header yields an empty optional, which is unequal to every name, so it
        // is passed over.
        if (SectionOf(lines_[i]) != section)
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionOf(lines_[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKey(const Range& range, const std::string& key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (KeyOf(lines_[i]) == key)
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Value(const std::string& section,
                                          const std::string& key) const {
    auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    auto line = FindKey(*range, key);
    if (!line)
        return std::nullopt;
    return ValueOf(lines_[*line]);
}

void IniFile::SetValue(const std::string& section, const std::string& key,
                       const std::string& value) {
    std::string entry = Line(key + "=" + value);
    auto range = FindSection(section);
    if (!range) {
        lines_.push_back(Line("[" + section + "]"));
        lines_.push_back(entry);
        return;
    }
    if (auto line = FindKey(*range, key)) {
        // The whole line is rewritten, so "key = old" becomes "key=new".
        lines_[*line] = entry;
        return;
    }
    // After the section's last non-blank line, so that blank lines keep separating sections.
    std::size_t at = range->end;
    // With the header at 0, a key at 1 and a blank line at 2, range->end is 3 and at steps back to
    // 2, before the blank line. The lower bound keeps the entry behind its header.
    while (at > range->header + 1 && Trim(Content(lines_[at - 1])).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

bool IniFile::RemoveSection(const std::string& section) {
    bool removed = false;
    // Searches afresh after each erase, because the line numbers have moved.
    while (auto range = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
        removed = true;
    }
    return removed;
}

std::string IniFile::Text() const {
    // One extra per line for the '\n'. The last line gets one too, even if the text parsed had
    // none there.
    std::size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

bool ReadIniFile(const std::string& path, IniFile& file) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        // When the check itself fails, the file counts as existing, so the result is false and not
        // an empty file.
        bool exists = std::filesystem::exists(path, error) || error;
        file = IniFile();
        return !exists;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error leaves the caller's object as it was.
    if (in.bad())
        return false;
    file = IniFile::Parse(text);
    return true;
}

bool WriteIniFile(const std::string& path, const IniFile& file) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no folder to create. An error in creating one is not reported here; the
    // result is that of the write.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    return WriteFileSafely(path, file.Text());
}
