#pragma once

#include "SerialPortEntry.h"

class CorvaneDialogHost;

// Corvane's application object: runs the main dialog, and the process ends when it closes. It
// will also own the process's one parallel-port access object once the JTAG path exists.
class CFlashProgrammerApp {
  public:
    CFlashProgrammerApp(CorvaneDialogHost& host, SerialPortLister serialPorts);

    // The process's exit status: 1 when no configuration was found. Closing the dialog during
    // an operation ends the process at once, abandoning the operation.
    int Run();

  private:
    CorvaneDialogHost& host_;
    SerialPortLister serialPorts_;
};
