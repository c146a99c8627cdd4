/*
 * Grants the process access to a range of I/O ports and then reads and writes them with single
 * instructions. The range in base_ and count_ is the only state, and a count of 0 means nothing is
 * mapped. On other processors mapping returns 0, the value for failure.
 */
#include "hardware/DirectPortDriver.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TALVIX_HAS_PORT_IO 1
#endif

namespace {

constexpr std::uint32_t kCookie = 1;

} // namespace

DirectPortDriver::~DirectPortDriver() {
    UnmapPorts(kCookie);
}

std::uint32_t DirectPortDriver::MapPorts(std::uint32_t base, std::uint32_t stride,
                                         std::uint32_t count) {
#ifdef TALVIX_HAS_PORT_IO
    UnmapPorts(kCookie);
    if (stride != 1 || ioperm(base, count, 1) != 0)
        return 0;
    // Stored only once ioperm has succeeded, so after a failure count_ stays 0 and each access is
    // refused.
    base_ = base;
    count_ = count;
    return kCookie;
#else
    (void)base;
    (void)stride;
    (void)count;
    return 0;
#endif
}

void DirectPortDriver::UnmapPorts(std::uint32_t) {
#ifdef TALVIX_HAS_PORT_IO
    if (count_ != 0)
        ioperm(base_, count_, 0);
#endif
    // Makes a repeated unmap, such as the destructor's, harmless.
    count_ = 0;
}

std::optional<std::uint8_t> DirectPortDriver::ReadPort(std::uint32_t, std::uint32_t index) {
    if (index >= count_)
        return std::nullopt;
#ifdef TALVIX_HAS_PORT_IO
    return inb(static_cast<unsigned short>(base_ + index));
#else
    return std::nullopt;
#endif
}

bool DirectPortDriver::WritePort(std::uint32_t, std::uint32_t index, std::uint8_t value) {
    if (index >= count_)
        return false;
#ifdef TALVIX_HAS_PORT_IO
    outb(value, static_cast<unsigned short>(base_ + index));
    return true;
#else
    (void)value;
    return false;
#endif
}
