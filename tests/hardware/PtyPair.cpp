/*
 * Opens the master side of a pseudo-terminal and keeps the path of its port side.
 */
#include "tests/hardware/PtyPair.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    portPath_ = ptsname(master_);
}

PtyPair::~PtyPair() {
    HangUp();
}

void PtyPair::HangUp() {
    if (master_ >= 0)
        close(master_);
    // With -1 stored, the destructor does nothing after a test's own HangUp.
    master_ = -1;
}
