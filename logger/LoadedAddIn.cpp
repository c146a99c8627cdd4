/*
 * Holds an add-in's control together with its event connection and two optional extensions, all
 * obtained in the constructor and given back in the destructor. An interface the add-in lacks
 * leaves its pointer null.
 */
#include "logger/LoadedAddIn.h"

std::string TakeString(BSTR text) {
    std::string copy = text ? text : "";
    SysFreeString(text);
    return copy;
}

// Takes over the caller's reference to control: none is added here, and the destructor releases
// it.
LoadedAddIn::LoadedAddIn(ILoggerControl* control, HostEventSink& sink, std::string displayName)
    : control_(control), displayName_(std::move(displayName)) {
    void* container = nullptr;
    if (SUCCEEDED(control_->QueryInterface(IID_IConnectionPointContainer, &container))) {
        auto* points = static_cast<IConnectionPointContainer*>(container);
        if (SUCCEEDED(points->FindConnectionPoint(DIID__ILoggerControlEvents, &point_)) &&
            FAILED(point_->Advise(&sink, &cookie_)))
            cookie_ = 0;
        points->Release();
    }
    void* link = nullptr;
    if (SUCCEEDED(control_->QueryInterface(IID_ILoggerLink, &link)))
        link_ = static_cast<ILoggerLink*>(link);
    void* filters = nullptr;
    if (SUCCEEDED(control_->QueryInterface(IID_ILoggerLinkFilters, &filters)))
        filters_ = static_cast<ILoggerLinkFilters*>(filters);
}

LoadedAddIn::~LoadedAddIn() {
    if (link_)
        link_->Release();
    if (filters_)
        filters_->Release();
    if (point_) {
        // A cookie of 0 means the sink was not advised. Otherwise the sink has to live until this
        // call.
        if (cookie_)
            point_->Unadvise(cookie_);
        point_->Release();
    }
    control_->Release();
}

std::string LoadedAddIn::ConnectionText() {
    BSTR text = nullptr;
    // When the add-in gives no text, the display name stands in.
    return SUCCEEDED(control_->GetConnectionText(&text)) ? TakeString(text) : displayName_;
}

std::string LoadedAddIn::StatusText() {
    BSTR text = nullptr;
    return link_ && SUCCEEDED(link_->GetStatusText(&text)) ? TakeString(text) : std::string();
}
