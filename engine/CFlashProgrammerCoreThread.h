#pragma once

#include "common/AutoResetEvent.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class BtsnoopLog;
class JtagDriver;

// The single worker thread: waits on the Go event in 100 ms slices and runs one operation on a
// fresh engine object each time it is signalled.
class CFlashProgrammerCoreThread {
  public:
    CFlashProgrammerCoreThread(AutoResetEvent& goSignal, std::function<std::string()> installDir);
    ~CFlashProgrammerCoreThread();
    CFlashProgrammerCoreThread(const CFlashProgrammerCoreThread&) = delete;
    CFlashProgrammerCoreThread& operator=(const CFlashProgrammerCoreThread&) = delete;

    // Every HCI packet of the operations that follow is recorded there.
    void SetPacketLog(BtsnoopLog* log) { packetLog_ = log; }
    // The process's parallel-port access, which the operations' JTAG ports use.
    void SetJtagDriver(JtagDriver* driver) { jtagDriver_ = driver; }
    void Start();
    // Called on the worker thread after each operation, when its engine object is gone.
    void OnOperationDone(std::function<void()> callback) { operationDone_ = std::move(callback); }
    // Ends the thread at its next wait slice and joins it; an operation running finishes first.
    void Stop();

  private:
    void ThreadProc();

    AutoResetEvent& goSignal_;
    std::function<std::string()> installDir_;
    std::function<void()> operationDone_;
    BtsnoopLog* packetLog_ = nullptr;
    JtagDriver* jtagDriver_ = nullptr;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};
