#include "hardware/CSerialPort.h"

#include "hardware/SerialLineControl.h"
#include "hardware/SerialMessageBox.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

StderrSerialMessageBox defaultMessageBox;
PosixSerialLineControl defaultLineControl;

std::string ResolvedPath(const std::string& name) {
    char resolved[PATH_MAX];
    return realpath(name.c_str(), resolved) ? std::string(resolved) : std::string();
}

// TIOCEXCL keeps out every later opener except root, which the advisory lock also keeps out
// as far as it cooperates. Neither applies to what is no terminal; Configure reports that.
// The flag belongs to the device, not to this descriptor. When the lock shows that another
// program has the port, a flag set here is cleared again, or that program could not open it
// either; a flag that was set already is that program's claim and stays, or a third program
// could open the port in the middle of its run.
bool ClaimExclusively(int fd) {
    int claimed = 0;
    bool claimedBefore = ioctl(fd, TIOCGEXCL, &claimed) == 0 && claimed != 0;
    if (ioctl(fd, TIOCEXCL) != 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (!claimedBefore)
        ioctl(fd, TIOCNXCL);
    return false;
}

void ApplyLineSettings(termios& settings) {
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_iflag &=
        ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK | INLCR | IGNCR | ICRNL);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
}

int RemainingMs(Clock::time_point deadline) {
    auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero())
        return 0;
    // Rounded up, so that the last wait does not end just short of the deadline and spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(remaining).count());
}

} // namespace

CSerialPort::CSerialPort(SerialMessageBox* messageBox, SerialLineControl* lineControl)
    : messageBox_(messageBox ? messageBox : &defaultMessageBox),
      lineControl_(lineControl ? lineControl : &defaultLineControl) {}

// Closing here as well keeps the exclusive claim from outliving the object.
CSerialPort::~CSerialPort() {
    Close();
}

bool CSerialPort::Open(const std::string& name) {
    Close();
    openError_ = 0;
    std::string path = ResolvedPath(name);
    if (path.empty()) {
        openError_ = errno;
        return false;
    }
    // Non-blocking: the waits are poll()'s, and opening must not wait for carrier detect.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        openError_ = errno;
        return false;
    }
    if (!ClaimExclusively(fd_)) {
        openError_ = EBUSY;
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool CSerialPort::Configure() {
    termios settings{};
    if (!lineControl_->GetSettings(fd_, settings)) {
        FailWithBox("GetCommState Error", "Error");
        return false;
    }
    ApplyLineSettings(settings);
    if (!lineControl_->SetSettings(fd_, settings)) {
        FailWithBox("SetCommState Error", "Error");
        return false;
    }
    // Opening a tty raised both lines; the board reads DTR as its boot-source select.
    lineControl_->LowerModemLines(fd_, TIOCM_DTR);
    lineControl_->RaiseModemLines(fd_, TIOCM_RTS);
    return true;
}

bool CSerialPort::SetTimeouts() {
    termios settings{};
    if (!lineControl_->GetSettings(fd_, settings))
        return false;
    // The driver never waits on its own; the total time-outs are kept by poll().
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (!lineControl_->SetSettings(fd_, settings)) {
        FailWithBox("StCommTimeouts function failed", "Com Port Error");
        return false;
    }
    timeouts_ = SerialTimeouts{};
    return true;
}

bool CSerialPort::Read(void* buffer, std::size_t count, std::size_t& received) {
    received = 0;
    stopped_ = false;
    if (fd_ < 0)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.readTotalMs);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (received < count) {
        WaitResult wait = WaitUntil(POLLIN, deadline);
        if (wait != WaitResult::Ready)
            return wait != WaitResult::Failed;
        ssize_t n = read(fd_, bytes + received, count - received);
        if (n > 0)
            received += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false; // end of file on a tty: the device is gone
    }
    return true;
}

// A tty without VMIN reads 0 bytes when nothing is there, so only a read that poll said was due
// and that got nothing means the device is gone.
bool CSerialPort::ReadUntil(void* buffer, std::size_t count, Clock::time_point deadline,
                            std::size_t& received) {
    received = 0;
    stopped_ = false;
    if (fd_ < 0)
        return false;
    for (;;) {
        WaitResult wait = WaitUntil(POLLIN, deadline);
        if (wait != WaitResult::Ready)
            return wait != WaitResult::Failed;
        ssize_t n = read(fd_, buffer, count);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
}

bool CSerialPort::Write(const void* buffer, std::size_t count, std::size_t& sent) {
    sent = 0;
    stopped_ = false;
    if (fd_ < 0)
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.writeTotalMs);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (sent < count) {
        WaitResult wait = WaitUntil(POLLOUT, deadline);
        if (wait != WaitResult::Ready)
            return wait != WaitResult::Failed;
        ssize_t n = write(fd_, bytes + sent, count - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    return true;
}

bool CSerialPort::SetDtr(bool on) {
    if (on)
        lineControl_->RaiseModemLines(fd_, TIOCM_DTR);
    else
        lineControl_->LowerModemLines(fd_, TIOCM_DTR);
    return true;
}

bool CSerialPort::Purge() {
    return tcflush(fd_, TCIFLUSH) == 0;
}

void CSerialPort::Close() {
    if (fd_ < 0)
        return;
    // The exclusive flag belongs to the tty, not to this descriptor: it would outlive the close
    // while another holder (the simulated board keeps its pty open) stays.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
}

bool CSerialPort::PortExists(const std::string& name) {
    std::string path = ResolvedPath(name);
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// With a stop request the wait goes in slices of at most 100 ms, asking before each one, so
// that a line that keeps talking cannot hold a stop off either.
CSerialPort::WaitResult CSerialPort::WaitUntil(short events, Clock::time_point deadline) {
    constexpr int kStopSliceMs = 100;
    for (;;) {
        if (stopRequested_ && stopRequested_()) {
            stopped_ = true;
            return WaitResult::Stopped;
        }
        int remaining = RemainingMs(deadline);
        int slice = stopRequested_ ? std::min(remaining, kStopSliceMs) : remaining;
        pollfd entry{fd_, events, 0};
        int ready = poll(&entry, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return WaitResult::Failed;
        if (ready == 0 && slice == remaining)
            return WaitResult::TimedOut;
        if (ready == 0)
            continue;
        if (entry.revents & events)
            return WaitResult::Ready;
        return WaitResult::Failed; // POLLHUP, POLLERR or POLLNVAL: the device is gone
    }
}

void CSerialPort::FailWithBox(const std::string& text, const std::string& caption) {
    Close();
    messageBox_->ShowError(text, caption);
}
