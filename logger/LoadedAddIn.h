#pragma once

#include "logger/HostEventSink.h"

#include <zeltotrace/LoggerControl.h>

#include <string>

// One add-in object created by the host, with the host's sink advised; unadvised and released
// when it goes.
class LoadedAddIn {
  public:
    LoadedAddIn(ILoggerControl* control, HostEventSink& sink, std::string displayName);
    ~LoadedAddIn();
    LoadedAddIn(const LoadedAddIn&) = delete;
    LoadedAddIn& operator=(const LoadedAddIn&) = delete;

    bool Advised() const { return cookie_ != 0; }
    ILoggerControl& Control() { return *control_; }
    // Our link extension, or nullptr when the add-in has none.
    ILoggerLink* Link() { return link_; }
    // Our filters extension, or nullptr when the add-in has none.
    ILoggerLinkFilters* Filters() { return filters_; }
    const std::string& DisplayName() const { return displayName_; }
    // With several targets, each object's messages name its own.
    void NameTarget(const std::string& target) { displayName_ += " " + target; }
    std::string ConnectionText();
    std::string StatusText();

  private:
    ILoggerControl* control_;
    ILoggerLink* link_ = nullptr;
    ILoggerLinkFilters* filters_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    std::string displayName_;
};

// A string the add-in allocated, freed after copying.
std::string TakeString(BSTR text);
