#include "hardware/PpdevSystemCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int PpdevSystemCalls::Open(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CLOEXEC);
}

int PpdevSystemCalls::Ioctl(int fd, unsigned long request, void* argument) {
    return ioctl(fd, request, argument);
}

int PpdevSystemCalls::Close(int fd) {
    return close(fd);
}
