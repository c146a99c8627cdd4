#include "PpdevPortDriver.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kCookie = 1;

} // namespace

PpdevPortDriver::PpdevPortDriver(ParallelPortRoots roots) : roots_(std::move(roots)) {}

PpdevPortDriver::~PpdevPortDriver() {
    UnmapPorts(kCookie);
}

// PPEXCL keeps other parport drivers (lp) off the port; it must come before the claim.
std::uint32_t PpdevPortDriver::MapPorts(std::uint32_t base, std::uint32_t, std::uint32_t) {
    UnmapPorts(kCookie);
    std::optional<ParallelPortEntry> port = FindParallelPort(base, roots_);
    if (!port)
        return 0;
    fd_ = open(port->devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return 0;
    ioctl(fd_, PPEXCL);
    if (ioctl(fd_, PPCLAIM) != 0) {
        close(fd_);
        fd_ = -1;
        return 0;
    }
    return kCookie;
}

void PpdevPortDriver::UnmapPorts(std::uint32_t) {
    if (fd_ < 0)
        return;
    ioctl(fd_, PPRELEASE);
    close(fd_);
    fd_ = -1;
}

std::optional<std::uint8_t> PpdevPortDriver::ReadPort(std::uint32_t, std::uint32_t index) {
    static constexpr unsigned long kRequests[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    unsigned char value = 0;
    if (fd_ < 0 || index > 2 || ioctl(fd_, kRequests[index], &value) != 0)
        return std::nullopt;
    return value;
}

bool PpdevPortDriver::WritePort(std::uint32_t, std::uint32_t index, std::uint8_t value) {
    unsigned char byte = value;
    if (fd_ < 0 || (index != 0 && index != 2))
        return false;
    return ioctl(fd_, index == 0 ? PPWDATA : PPWCONTROL, &byte) == 0;
}
