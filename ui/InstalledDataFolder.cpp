#include "ui/InstalledDataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An unset or empty variable gives the fallback; relative entries are ignored, as the XDG
// base directory rules ask.
std::vector<fs::path> AbsolutePaths(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    std::istringstream list(value && *value ? value : fallback);
    std::vector<fs::path> paths;
    for (std::string entry; std::getline(list, entry, ':');) {
        // An empty entry, as in "/a::/b", is not absolute either and drops out here.
        if (fs::path(entry).is_absolute())
            paths.emplace_back(entry);
    }
    return paths;
}

std::vector<fs::path> CandidateFolders() {
    const char* home = std::getenv("HOME");
    // Without HOME the fallback is empty, AbsolutePaths then yields no entry, and the user's
    // folder is left out.
    std::string userData = home && *home ? std::string(home) + "/.local/share" : std::string();
    std::vector<fs::path> folders;
    for (const fs::path& base : AbsolutePaths("XDG_DATA_HOME", userData))
        folders.push_back(base / "corvane");
    for (const fs::path& base : AbsolutePaths("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(base / "corvane");
    std::error_code error;
    // The link names the running program: /opt/x/bin/corvane loses two parts and gives
    // /opt/x/share/corvane.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(program.parent_path().parent_path() / "share" / "corvane");
    return folders;
}

} // namespace

std::string InstalledDataFolder() {
    for (const fs::path& folder : CandidateFolders()) {
        // With an error code the test does not throw on a folder that cannot be examined; it
        // counts as no match.
        std::error_code error;
        if (fs::is_regular_file(folder / "Data" / "Corvane.xml", error))
            return folder.string();
    }
    return TALVIX_DATA_DIR;
}
