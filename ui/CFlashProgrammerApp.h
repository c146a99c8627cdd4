#pragma once

#include "hardware/JtagDriver.h"
#include "ui/SerialPortEntry.h"

#include <memory>

class CorvaneDialogHost;

// Corvane's application object: runs the main dialog, and the process ends when it closes. It
// owns the process's one JTAG driver, which the setting "JTAG Driver" (or the environment
// variable TALVIX_JTAG_DRIVER) names.
class CFlashProgrammerApp {
  public:
    CFlashProgrammerApp(CorvaneDialogHost& host, SerialPortLister serialPorts);

    // The process's exit status: 1 when no configuration was found. Closing the dialog during
    // an operation ends the process at once, abandoning the operation.
    int Run();

  private:
    CorvaneDialogHost& host_;
    SerialPortLister serialPorts_;
    std::unique_ptr<JtagDriver> jtagDriver_;
};
