#pragma once

#include <sys/ioctl.h>
#include <termios.h>

// The terminal calls of the serial port: line settings and modem lines. A pseudo-terminal has
// no modem lines, so tests check the DTR and RTS logic (and failing settings) with a fake.
class SerialLineControl {
  public:
    virtual ~SerialLineControl() = default;
    virtual bool GetSettings(int fd, termios& settings) = 0;
    virtual bool SetSettings(int fd, const termios& settings) = 0;
    // lines: TIOCM_DTR, TIOCM_RTS or both.
    virtual bool RaiseModemLines(int fd, int lines) = 0;
    virtual bool LowerModemLines(int fd, int lines) = 0;
};

// tcgetattr/tcsetattr and the TIOCMBIS/TIOCMBIC ioctls.
class PosixSerialLineControl : public SerialLineControl {
  public:
    bool GetSettings(int fd, termios& settings) override;
    bool SetSettings(int fd, const termios& settings) override;
    bool RaiseModemLines(int fd, int lines) override;
    bool LowerModemLines(int fd, int lines) override;
};
