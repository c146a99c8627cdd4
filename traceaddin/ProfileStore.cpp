/*
 * Keeps a list of profile names in memory while the flags themselves stay in an INI file. Loading
 * sets the path and the list together, so it has to come before the other calls. Save, Read and
 * Delete each read the file afresh, and the two that change it touch the list last, after the file
 * work has succeeded.
 */
#include "traceaddin/ProfileStore.h"

#include "traceaddin/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kSeverityKey = "SeverityFlag";
constexpr const char* kModuleKey = "ModuleFlag";

std::filesystem::path ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as is an unset or empty one, and ~/.config is used.
    if (xdg && std::filesystem::path(xdg).is_absolute())
        return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config";
}

std::string LowerCase(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A line break in a section name would split its header and spoil the file.
bool IsSectionName(const std::string& name) {
    return name.find_first_of("\r\n") == std::string::npos;
}

} // namespace

void ProfileStore::Load(const std::string& path) {
    IniFile file;
    ReadIniFile(path, file);
    Take(path, file);
}

void ProfileStore::Load(const std::string& path, std::string_view text) {
    Take(path, IniFile::Parse(text));
}

void ProfileStore::Take(const std::string& path, const IniFile& file) {
    path_ = path;
    names_.clear();
    for (const std::string& name : file.SectionNames()) {
        if (names_.size() == kMaxProfiles)
            break;
        // Duplicates are skipped and do not count toward the limit.
        if (!Contains(name))
            names_.push_back(name);
    }
}

bool ProfileStore::Contains(const std::string& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

ProfileSaveResult ProfileStore::Save(const std::string& name, const ProfileFlags& flags) {
    if (names_.size() >= kMaxProfiles)
        return ProfileSaveResult::Full;
    IniFile file;
    // Starts from the file's present content, because the whole IniFile is written back, other
    // profiles included.
    if (!IsSectionName(name) || !ReadIniFile(path_, file))
        return ProfileSaveResult::WriteFailed;
    file.SetValue(name, kSeverityKey, flags.severityFlag);
    file.SetValue(name, kModuleKey, flags.moduleFlag);
    if (!WriteIniFile(path_, file))
        return ProfileSaveResult::WriteFailed;
    // Overwriting a listed profile leaves its place in the list unchanged.
    if (!Contains(name))
        names_.push_back(name);
    return ProfileSaveResult::Saved;
}

std::optional<ProfileFlags> ProfileStore::Read(const std::string& name) const {
    if (!Contains(name))
        return std::nullopt;
    IniFile file;
    ReadIniFile(path_, file);
    return ProfileFlags{file.Value(name, kSeverityKey).value_or(""),
                        file.Value(name, kModuleKey).value_or("")};
}

bool ProfileStore::Delete(const std::string& name) {
    IniFile file;
    if (!Contains(name) || !ReadIniFile(path_, file))
        return false;
    // A section someone else removed already is as good as deleted.
    if (file.RemoveSection(name) && !WriteIniFile(path_, file))
        return false;
    // The Contains check above guarantees that find hits an element; erasing end() would be
    // undefined.
    names_.erase(std::find(names_.begin(), names_.end(), name));
    return true;
}

std::string ProfileFilePath(const std::string& modulePath) {
    // For example, /opt/app/libZelto.so gives libZelto.so, then libZelto.ini and, after
    // lower-casing, libzelto.ini.
    std::filesystem::path file = std::filesystem::path(modulePath).filename();
    file.replace_extension(".ini");
    return (ConfigFolder() / "Talvix" / LowerCase(file.string())).string();
}
