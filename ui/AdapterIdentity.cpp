#include "ui/AdapterIdentity.h"

#include <libserialport.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

std::string FourHexDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

std::string PathById(const std::string& port) {
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(port, error);
    if (error)
        return {};
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", error))
        if (std::filesystem::canonical(entry.path(), error) == device)
            return entry.path().string();
    return {};
}

} // namespace

AdapterIdentity IdentifyAdapter(const std::string& port) {
    AdapterIdentity identity;
    identity.pathById = PathById(port);
    sp_port* found = nullptr;
    if (sp_get_port_by_name(port.c_str(), &found) != SP_OK)
        return identity;
    if (sp_get_port_transport(found) == SP_TRANSPORT_USB) {
        const char* serial = sp_get_port_usb_serial(found);
        identity.usbSerial = serial ? serial : "";
        int vendor = 0, product = 0;
        if (sp_get_port_usb_vid_pid(found, &vendor, &product) == SP_OK) {
            identity.vendorId = FourHexDigits(vendor);
            identity.productId = FourHexDigits(product);
        }
    }
    sp_free_port(found);
    return identity;
}
