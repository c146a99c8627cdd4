#include "hardware/PpdevPortDriver.h"

#include <cerrno>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace {

constexpr std::uint32_t kCookie = 1;

} // namespace

PpdevPortDriver::PpdevPortDriver(ParallelPortRoots roots, std::unique_ptr<PpdevSystemCalls> system)
    : roots_(std::move(roots)),
      system_(system ? std::move(system) : std::make_unique<PpdevSystemCalls>()) {}

PpdevPortDriver::~PpdevPortDriver() {
    UnmapPorts(kCookie);
}

// A claim alone keeps every other user off the port while it is held. PPEXCL is not asked for:
// the kernel refuses it whenever another driver is registered on the port, and the printer
// driver lp is, wherever it is loaded, printing or not.
std::uint32_t PpdevPortDriver::MapPorts(std::uint32_t base, std::uint32_t, std::uint32_t) {
    UnmapPorts(kCookie);
    portBusy_ = false;
    std::optional<ParallelPortEntry> port = FindParallelPort(base, roots_);
    if (!port)
        return 0;
    fd_ = system_->Open(port->devicePath);
    if (fd_ < 0)
        return 0;
    if (system_->Ioctl(fd_, PPCLAIM, nullptr) != 0) {
        portBusy_ = errno == EBUSY;
        system_->Close(fd_);
        fd_ = -1;
        return 0;
    }
    return kCookie;
}

void PpdevPortDriver::UnmapPorts(std::uint32_t) {
    if (fd_ < 0)
        return;
    system_->Ioctl(fd_, PPRELEASE, nullptr);
    system_->Close(fd_);
    fd_ = -1;
}

std::optional<std::uint8_t> PpdevPortDriver::ReadPort(std::uint32_t, std::uint32_t index) {
    static constexpr unsigned long kRequests[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    unsigned char value = 0;
    if (fd_ < 0 || index > 2 || system_->Ioctl(fd_, kRequests[index], &value) != 0)
        return std::nullopt;
    return value;
}

bool PpdevPortDriver::WritePort(std::uint32_t, std::uint32_t index, std::uint8_t value) {
    unsigned char byte = value;
    if (fd_ < 0 || (index != 0 && index != 2))
        return false;
    return system_->Ioctl(fd_, index == 0 ? PPWDATA : PPWCONTROL, &byte) == 0;
}
