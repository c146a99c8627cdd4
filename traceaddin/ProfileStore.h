#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile;

// The flags a profile keeps, as stored: empty when the key is missing.
struct ProfileFlags {
    std::string severityFlag; // "SeverityFlag": the 11 severity and extra flags
    std::string moduleFlag;   // "ModuleFlag": the 49 module flags
};

enum class ProfileSaveResult { Saved, Full, WriteFailed };

// The user's named filter profiles: one section per profile in an INI file, and the list of
// at most kMaxProfiles names read from it in file order. Save and Delete change the file at
// once; when the file cannot be written, neither the file nor the list changes.
class ProfileStore {
  public:
    static constexpr std::size_t kMaxProfiles = 32;

    // Points the store at the file and reads its section names, each name once, stopping at
    // kMaxProfiles names.
    void Load(const std::string& path);
    // The same with the file's text already read.
    void Load(const std::string& path, std::string_view text);

    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Names() const { return names_; }
    bool Contains(const std::string& name) const;

    // Full also when the name is one of the listed ones: the list is at its limit.
    ProfileSaveResult Save(const std::string& name, const ProfileFlags& flags);
    // nullopt when the name is not listed.
    std::optional<ProfileFlags> Read(const std::string& name) const;
    // False when the name is not listed or its section could not be removed from the file.
    bool Delete(const std::string& name);

  private:
    void Take(const std::string& path, const IniFile& file);

    std::string path_;
    std::vector<std::string> names_;
};

// Where the profiles of the library at modulePath live: its file name, extension replaced by
// ".ini", in lower case, in the folder "Talvix" of the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config).
std::string ProfileFilePath(const std::string& modulePath);
