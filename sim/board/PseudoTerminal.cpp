/*
 * Creates a raw pseudo-terminal pair and holds both ends until Close.
 */
#include "sim/board/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal() {
    Close();
}

bool PseudoTerminal::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The other end can be opened only after grantpt and unlockpt, so a failure in either leaves
    // name null and keptOpen_ at -1.
    const char* name = master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0
                           ? ptsname(master_)
                           : nullptr;
    if (name)
        keptOpen_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (keptOpen_ < 0 || tcgetattr(keptOpen_, &settings) != 0) {
        error = std::string("cannot set up a pseudo-terminal: ") + std::strerror(errno);
        Close();
        return false;
    }
    // Raw mode keeps the terminal from echoing or translating binary bytes.
    cfmakeraw(&settings);
    tcsetattr(keptOpen_, TCSANOW, &settings);
    portPath_ = name;
    return true;
}

void PseudoTerminal::Close() {
    if (keptOpen_ >= 0)
        close(keptOpen_);
    if (master_ >= 0)
        close(master_);
    // With -1 in both, a second Close does nothing.
    keptOpen_ = master_ = -1;
}
