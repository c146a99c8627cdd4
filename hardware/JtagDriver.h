#pragma once

#include "hardware/JtagCables.h"
#include "hardware/JtagScanPort.h"

// What the JTAG driver choice gives the engine: the scan port it drives the TAP through. One
// instance serves the whole process.
class JtagDriver {
  public:
    virtual ~JtagDriver() = default;

    // The scan port, set up for the cable the next Open uses (a driver that reaches the TAP at
    // the level of whole scans has no cable and ignores it).
    virtual JtagScanPort& ScanPort(const JtagCable& cable) = 0;
    // True when the last open was refused because another driver or program holds the port.
    virtual bool PortBusy() const { return false; }
};
