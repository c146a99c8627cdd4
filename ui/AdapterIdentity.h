#pragma once

#include <string>

// What the system knows of the USB-serial adapter behind a port; empty fields when the port is
// no USB device (a pseudo-terminal, a JTAG board).
struct AdapterIdentity {
    std::string usbSerial;
    std::string vendorId; // four hex digits
    std::string productId;
    std::string pathById; // its link under /dev/serial/by-id
};

AdapterIdentity IdentifyAdapter(const std::string& port);
