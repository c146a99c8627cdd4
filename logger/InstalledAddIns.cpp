/*
 * Finds the add-in folder from the running program's own path, then uses it to complete bare
 * library names and to register the libraries in it. When that path cannot be read the folder is
 * empty, which the other two functions take as no folder.
 */
#include "logger/InstalledAddIns.h"

#include "logger/AddInRegistry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string InstalledAddInFolder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (program.parent_path() / ZELTO_ADDIN_FOLDER_FROM_BIN).lexically_normal().string();
}

std::string FindAddInLibrary(const std::string& path) {
    if (path.find('/') != std::string::npos || InstalledAddInFolder().empty())
        return path;
    std::filesystem::path installed = std::filesystem::path(InstalledAddInFolder()) / path;
    std::error_code error;
    return std::filesystem::is_regular_file(installed, error) ? installed.string() : path;
}

void RegisterInstalledAddIns(std::vector<std::string>& problems) {
    std::error_code error;
    std::vector<std::string> libraries;
    std::string folder = InstalledAddInFolder();
    if (folder.empty())
        return;
    // With the error code a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == ".so")
            libraries.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the registration order repeatable.
    std::sort(libraries.begin(), libraries.end());
    for (const std::string& library : libraries) {
        std::string why;
        // One failure does not stop the rest.
        if (!RegisterAddInLibrary(library, false, why))
            problems.push_back(why);
    }
}
