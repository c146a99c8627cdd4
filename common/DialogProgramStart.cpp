#include "common/DialogProgramStart.h"

#include <cstdlib>
#include <string_view>

namespace {

// An empty variable counts as unset, so DISPLAY="" is no display.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool HasArgument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (wanted == argv[i])
            return true;
    }
    return false;
}

} // namespace

// Looks only at settings and connects to nothing, so a stale DISPLAY still passes. A chosen Qt
// platform is enough because some, such as offscreen, need no display.
bool WindowCanOpen(int argc, char** argv) {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM") ||
           HasArgument(argc, argv, "-platform");
}

std::optional<int> HandleDialogProgramStart(int argc, char** argv, const DialogProgramInfo& info,
                                            std::FILE* out, std::FILE* err) {
    if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
        std::fprintf(out, "Usage: %s [--help | --version]%s%s\n\n%s\n", info.command,
                     info.operands ? " " : "", info.operands ? info.operands : "",
                     info.description);
        if (info.terminalCommand)
            std::fprintf(out, "\n%s does the same from a terminal; see %s --help.\n",
                         info.terminalCommand, info.terminalCommand);
        return 0;
    }
    if (HasArgument(argc, argv, "--version")) {
        std::fprintf(out, "%s\n", info.versionText);
        return 0;
    }
    if (WindowCanOpen(argc, argv))
        return std::nullopt;
    if (info.terminalCommand)
        std::fprintf(err,
                     "%s: no display to open the window on (DISPLAY is not set); run it on a "
                     "desktop, or use %s, which does the same from a terminal\n",
                     info.command, info.terminalCommand);
    else
        std::fprintf(err,
                     "%s: no display to open the window on (DISPLAY is not set); run it on a "
                     "desktop\n",
                     info.command);
    return 1;
}
