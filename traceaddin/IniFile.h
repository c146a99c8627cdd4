#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small INI file kept line by line, so that what it does not change (comments, other
// sections, their order, every byte of their lines) stays exactly as the user left it. Section and
// key names are compared exactly: "Default" and "default" are two sections.
class IniFile {
  public:
    static IniFile Parse(std::string_view text);

    // Every section header in file order, repeated names included.
    std::vector<std::string> SectionNames() const;
    bool HasSection(const std::string& section) const;
    // The value of the key in the first section of that name.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // Replaces the key's value, or adds the key at the end of the section, or adds the section
    // at the end of the file.
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    // Removes every section of that name with its lines; false when there is none.
    bool RemoveSection(const std::string& section);

    std::string Text() const;

  private:
    struct Range {
        std::size_t header; // index of the header line
        std::size_t end;    // one past the section's last line
    };
    std::optional<Range> FindSection(const std::string& section) const;
    std::optional<std::size_t> FindKey(const Range& range, const std::string& key) const;

    // The line with the file's line end: CR LF when its first line has one.
    std::string Line(const std::string& content) const;

    std::vector<std::string> lines_; // as in the file, without the '\n'
    bool crlf_ = false;
};

// Reads the file; a missing file is an empty one. False when the file exists but cannot be
// read, so that nobody writes over profiles they could not see.
bool ReadIniFile(const std::string& path, IniFile& file);
// Writes through a temporary file renamed over the old one, creating the folder if needed.
bool WriteIniFile(const std::string& path, const IniFile& file);
