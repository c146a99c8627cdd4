#pragma once

#include <zeltotrace/LoggerControl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// The connection point for _ILoggerControlEvents. A new sink takes the first free slot (a slot
// freed by Unadvise is reused) or is appended; events go to the slots in list order. The
// cookie of a slot is its position plus one. Events may be fired on the link's thread while
// the host advises on its own: firing walks a snapshot of the slots, which keeps its sinks
// alive until the walk ends, and Unadvise waits for a walk under way on another thread, so that
// a sink it removed is not called after it returns.
class SinkConnectionPoint final : public IConnectionPoint {
    // One sink reference, released when the last slot list holding it goes.
    struct SinkReference {
        explicit SinkReference(_ILoggerControlEvents* s) : sink(s) {}
        ~SinkReference() { sink->Release(); }
        SinkReference(const SinkReference&) = delete;
        SinkReference& operator=(const SinkReference&) = delete;
        _ILoggerControlEvents* sink;
    };
    using Slots = std::vector<std::shared_ptr<SinkReference>>;
    // The slots as they stand, kept alive while the list is held.
    using SinkList = std::shared_ptr<const Slots>;

  public:
    explicit SinkConnectionPoint(IConnectionPointContainer& container) : container_(container) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;

    // Calls AddLog of every sink directly through its function table; results are ignored.
    // Both texts are laid out as BSTRs (PrefixedText.h) and pass as they are.
    void FireAddLog(std::int16_t level, std::string_view filePath, std::string_view text);
    // Releases every sink.
    void UnadviseAll();

  private:
    SinkList Sinks() const;
    // Waits for a walk under way on another thread and hands back its snapshot, to be
    // released once no lock is held; the next walk takes the slots afresh.
    SinkList WaitForWalk();

    IConnectionPointContainer& container_;
    mutable std::mutex mutex_; // guards slots_
    SinkList slots_ = std::make_shared<const Slots>();
    // Moves with every change of the slots, so that a walk takes a new snapshot only then.
    std::atomic<std::uint64_t> generation_{0};
    // Held by a walk. Recursive: a sink may fire events or unadvise from inside its AddLog.
    std::recursive_mutex walkMutex_;
    SinkList walkSinks_;
    std::uint64_t walkGeneration_ = 0;
};
