/*
 * Asks the dynamic loader which binary holds this code and derives its path and stem from the
 * answer.
 */
#include "traceaddin/ModulePath.h"

#include <dlfcn.h>
#include <filesystem>

std::string ZeltoModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ZeltoModulePath), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
    // Falls back to the loader's own name when the path cannot be resolved.
    return error ? std::string(info.dli_fname) : path.string();
}

std::string ZeltoModuleStem() {
    return std::filesystem::path(ZeltoModulePath()).stem().string();
}
