/*
 * Keeps the event sinks of a COM connection point in a copy-on-write list. Advise, Unadvise and
 * UnadviseAll swap in a new list under mutex_ and move generation_; FireAddLog walks a snapshot
 * under walkMutex_ and takes a fresh one once the generation has moved. A walk takes mutex_ while
 * holding walkMutex_, so the removing methods let go of mutex_ before they wait for walkMutex_;
 * nesting them the other way round could deadlock.
 */
#include "traceaddin/SinkConnectionPoint.h"

#include <utility>

HRESULT SinkConnectionPoint::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppvObject = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// The connection point lives as long as its container.
ULONG SinkConnectionPoint::AddRef() {
    return container_.AddRef();
}

ULONG SinkConnectionPoint::Release() {
    return container_.Release();
}

HRESULT SinkConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID)
        return E_POINTER;
    *pIID = DIID__ILoggerControlEvents;
    return S_OK;
}

HRESULT SinkConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = &container_;
    container_.AddRef();
    return S_OK;
}

HRESULT SinkConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pUnkSink || !pdwCookie)
        return E_POINTER;
    void* events = nullptr;
    if (FAILED(pUnkSink->QueryInterface(DIID__ILoggerControlEvents, &events)) || !events)
        return CONNECT_E_CANNOTCONNECT;
    // The reference counted by QueryInterface passes to SinkReference, which releases it, so no
    // AddRef is needed here.
    auto reference = std::make_shared<SinkReference>(static_cast<_ILoggerControlEvents*>(events));
    std::lock_guard lock(mutex_);
    auto slots = std::make_shared<Slots>(*slots_);
    // With slots {A, empty, C} the search stops at 1 and the cookie is 2; with two full slots it
    // stops at 2, appends, and the cookie is 3.
    std::size_t free = 0;
    while (free < slots->size() && (*slots)[free])
        ++free;
    if (free == slots->size())
        slots->push_back(reference);
    else
        (*slots)[free] = reference;
    slots_ = slots;
    ++generation_;
    *pdwCookie = static_cast<DWORD>(free + 1);
    return S_OK;
}

HRESULT SinkConnectionPoint::Unadvise(DWORD dwCookie) {
    // Released after the locks, since the last release may call into the sink.
    SinkList old;
    {
        std::lock_guard lock(mutex_);
        // Cookies start at 1, and the size check has to come before the subscript; a cookie
        // already given back finds an empty slot.
        if (dwCookie == 0 || dwCookie > slots_->size() || !(*slots_)[dwCookie - 1])
            return CONNECT_E_NOCONNECTION;
        // A walk may be reading the current list without mutex_, so the slot is cleared in a copy.
        auto slots = std::make_shared<Slots>(*slots_);
        (*slots)[dwCookie - 1].reset();
        old = std::exchange(slots_, slots);
        ++generation_;
    }
    SinkList walked = WaitForWalk();
    return S_OK;
}

void SinkConnectionPoint::UnadviseAll() {
    SinkList old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(slots_, std::make_shared<const Slots>());
        ++generation_;
    }
    SinkList walked = WaitForWalk();
}

SinkConnectionPoint::SinkList SinkConnectionPoint::WaitForWalk() {
    std::lock_guard walk(walkMutex_);
    return std::exchange(walkSinks_, nullptr);
}

SinkConnectionPoint::SinkList SinkConnectionPoint::Sinks() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

void SinkConnectionPoint::FireAddLog(std::int16_t level, std::string_view filePath,
                                     std::string_view text) {
    VARIANT empty;
    VariantInit(&empty);
    // [in] strings belong to the caller; sinks only read them.
    BSTR path = const_cast<char*>(filePath.data());
    BSTR line = const_cast<char*>(text.data());
    // Held until the walk ends, even when a sink unadvises itself in AddLog; released after
    // the lock, since the last release may call into the sink.
    SinkList sinks;
    std::lock_guard walk(walkMutex_);
    // Read before the snapshot: a change in between pairs an older number with a newer list, which
    // merely costs another snapshot next time. The other order could keep a stale list.
    std::uint64_t generation = generation_.load();
    if (!walkSinks_ || generation != walkGeneration_) {
        walkSinks_ = Sinks();
        walkGeneration_ = generation;
    }
    sinks = walkSinks_;
    for (const auto& slot : *sinks)
        if (slot)
            slot->sink->AddLog(0, level, 0, 0, path, 0, line, empty);
}
