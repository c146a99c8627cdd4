#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class SerialLineControl;
class SerialMessageBox;

// Total time-outs of one Read or Write call, in milliseconds.
struct SerialTimeouts {
    unsigned readTotalMs = 1000;
    unsigned writeTotalMs = 1000;
};

// One serial port, named by its device path, used in blocking style: 115200 baud 8N1 without
// flow control, and every Read and Write ends within its total time-out. The waits are poll()
// on a non-blocking descriptor, so a pseudo-terminal works as well as a real UART.
class CSerialPort {
  public:
    // Either seam may be null for the default (error boxes on standard error, the real ioctls).
    explicit CSerialPort(SerialMessageBox* messageBox = nullptr,
                         SerialLineControl* lineControl = nullptr);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device (symlinks resolved) for this program alone. Shows no message.
    bool Open(const std::string& name);
    // Raw 115200 8N1, no flow control; then DTR low and RTS high. On failure an error box is
    // shown and the port is closed.
    bool Configure();
    // One second in total for every read and every write. When the new settings cannot be
    // written an error box is shown and the port is closed.
    bool SetTimeouts();
    // Asked during every wait, at least ten times a second: once it answers true, a read or
    // write ends at once as if its time had run out, and Stopped() tells why.
    void SetStopRequest(std::function<bool()> stopRequested) {
        stopRequested_ = std::move(stopRequested);
    }
    // Reads until count bytes arrived or the time-out passed; a time-out is success with fewer
    // bytes. A device that is gone (hung up, unplugged) fails at once.
    bool Read(void* buffer, std::size_t count, std::size_t& received);
    // Waits until something has arrived or the deadline has passed, then takes what there is,
    // up to count bytes; a deadline already past takes what there is without waiting.
    bool ReadUntil(void* buffer, std::size_t count, std::chrono::steady_clock::time_point deadline,
                   std::size_t& received);
    // Writes until all went out or the time-out passed; a time-out is success with fewer bytes.
    bool Write(const void* buffer, std::size_t count, std::size_t& sent);
    // Raises or lowers DTR. Always reports success: a pseudo-terminal has no modem lines.
    bool SetDtr(bool on);
    // Discards what has been received but not read yet.
    bool Purge();
    // Closes the port; does nothing when it is not open.
    void Close();

    int Handle() const { return fd_; }
    // Why the last Open failed: an errno, EBUSY when another program has the port.
    int OpenError() const { return openError_; }
    bool IsOpen() const { return fd_ >= 0; }
    // The last read or write ended early because a stop was requested.
    bool Stopped() const { return stopped_; }

    // True when the name leads to a character device; needs no open port.
    static bool PortExists(const std::string& name);

  private:
    enum class WaitResult { Ready, TimedOut, Failed, Stopped };
    WaitResult WaitUntil(short events, std::chrono::steady_clock::time_point deadline);
    void FailWithBox(const std::string& text, const std::string& caption);

    int fd_ = -1;
    int openError_ = 0;
    SerialTimeouts timeouts_;
    SerialMessageBox* messageBox_;
    SerialLineControl* lineControl_;
    std::function<bool()> stopRequested_;
    bool stopped_ = false;
};
