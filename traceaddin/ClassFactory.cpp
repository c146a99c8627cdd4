/*
 * Creates LoggerControl objects for COM clients and counts the locks they place on the module.
 * CreateInstance refuses aggregation and lets the new object's own QueryInterface decide whether
 * the requested interface exists.
 */
#include "traceaddin/ClassFactory.h"

#include "traceaddin/LoggerControl.h"
#include "traceaddin/ModuleCounts.h"
#include "traceaddin/ModulePath.h"

#include <new>

HRESULT ClassFactory::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// A static object: references do not decide its life.
ULONG ClassFactory::AddRef() {
    return 2;
}

ULONG ClassFactory::Release() {
    return 1;
}

HRESULT ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) LoggerControl(ZeltoModuleStem());
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT result = object->QueryInterface(riid, ppvObject);
    // Gives up the creating reference: after a successful query the client's reference keeps the
    // object, after a refused one the object deletes itself here.
    object->Release();
    return result;
}

HRESULT ClassFactory::LockServer(std::int32_t fLock) {
    if (fLock)
        ++ModuleCounts::locks;
    else
        --ModuleCounts::locks;
    return S_OK;
}
