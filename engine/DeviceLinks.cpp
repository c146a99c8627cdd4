// Every kind of port, by its port type.
#include "engine/DeviceLink.h"
#include "engine/JtagLink.h"
#include "engine/ScriptFileLink.h"
#include "engine/SerialHciLink.h"
#include "engine/SvfLink.h"

#include <utility>

const DeviceLink* FindDeviceLink(PortType kind) {
    static const SerialHciLink serial;
    static const JtagLink jtag;
    static const ScriptFileLink script;
    static const SvfLink svf;
    static const std::pair<PortType, const DeviceLink*> links[] = {
        {PortType::Serial, &serial},
        {PortType::Jtag, &jtag},
        {PortType::Script, &script},
        {PortType::Svf, &svf},
    };
    for (const auto& [type, link] : links) {
        if (type == kind)
            return link;
    }
    return nullptr;
}
