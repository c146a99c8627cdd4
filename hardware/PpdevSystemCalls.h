#pragma once

#include <string>

// The system calls the ppdev driver makes, one virtual each, so that a test can stand in for
// the kernel's parport layer. Each returns what the call returns, with errno set on failure.
class PpdevSystemCalls {
  public:
    virtual ~PpdevSystemCalls() = default;

    virtual int Open(const std::string& path);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    virtual int Close(int fd);
};
