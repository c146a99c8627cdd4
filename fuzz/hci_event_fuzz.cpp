// Feeds arbitrary bytes from a board into the engine's event reader over a pseudo-terminal.
#include "CFlashProgrammerHciInterface.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// One event is at most 3 + 255 bytes: with that much waiting, no read ever waits for the line.
constexpr std::size_t kLongestEvent = 3 + 255;
// What the pseudo-terminal buffers without the writer blocking.
constexpr std::size_t kMaxInput = 2048;

int AvailableBytes(int fd) {
    int available = 0;
    ioctl(fd, FIONREAD, &available);
    return available;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        std::abort();
    CFlashProgrammerHciInterface engine([] { return std::string(); });
    if (!engine.serialPort.Open(ptsname(master)) || !engine.serialPort.Configure())
        std::abort();
    engine.portType = PortType::Serial;

    std::size_t length = std::min(size, kMaxInput);
    std::array<std::uint8_t, kLongestEvent> padding{};
    if (write(master, data, length) != static_cast<ssize_t>(length) ||
        write(master, padding.data(), padding.size()) != static_cast<ssize_t>(padding.size()))
        std::abort();
    std::array<std::uint8_t, 255> parameters{};
    while (AvailableBytes(engine.serialPort.Handle()) >= static_cast<int>(kLongestEvent)) {
        std::uint8_t parameterLength = 0;
        engine.ReceiveEvent(parameterLength, parameters.data());
    }
    engine.ClosePort();
    close(master);
    return 0;
}
