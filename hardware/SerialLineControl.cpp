#include "hardware/SerialLineControl.h"

#include <sys/ioctl.h>

bool PosixSerialLineControl::GetSettings(int fd, termios& settings) {
    return tcgetattr(fd, &settings) == 0;
}

bool PosixSerialLineControl::SetSettings(int fd, const termios& settings) {
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool PosixSerialLineControl::RaiseModemLines(int fd, int lines) {
    return ioctl(fd, TIOCMBIS, &lines) == 0;
}

bool PosixSerialLineControl::LowerModemLines(int fd, int lines) {
    return ioctl(fd, TIOCMBIC, &lines) == 0;
}
