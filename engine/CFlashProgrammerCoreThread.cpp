#include "engine/CFlashProgrammerCoreThread.h"

#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"

#include <cstdlib>
#include <exception>

CFlashProgrammerCoreThread::CFlashProgrammerCoreThread(AutoResetEvent& goSignal,
                                                       std::function<std::string()> installDir)
    : goSignal_(goSignal), installDir_(std::move(installDir)) {}

CFlashProgrammerCoreThread::~CFlashProgrammerCoreThread() {
    Stop();
}

void CFlashProgrammerCoreThread::Start() {
    thread_ = std::thread([this] { ThreadProc(); });
}

void CFlashProgrammerCoreThread::Stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

// Nothing may escape an operation; what does (memory exhausted, say) leaves the engine in an
// unknown state, so the program ends as it would on a broken event.
void CFlashProgrammerCoreThread::ThreadProc() {
    while (!stopping_) {
        if (!goSignal_.WaitFor(std::chrono::milliseconds(100)))
            continue;
        try {
            CFlashProgrammerHciInterface engine(installDir_, packetLog_, jtagDriver_);
            engine.Run();
        } catch (const std::exception&) {
            CFlashProgrammerGuiInterface::Instance().ShowApplicationMessage(
                "Internal Error Occured. Closing Application");
            std::exit(1);
        }
        if (operationDone_)
            operationDone_();
    }
}
