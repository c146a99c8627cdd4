#pragma once

#include "traceaddin/ZeltoSettings.h"

#include <string>
#include <string_view>

class ThreadedSocket;

inline constexpr std::string_view GreetingCommand = "51";
inline constexpr std::string_view GoodbyeCommand = "50";

// "42X", the 11 severity and extra flags, "0".
std::string SeverityFilterCommand(const FilterFlags& flags);
// "45", the 49 module flags, "0".
std::string ModuleFilterCommand(const FilterFlags& flags);

// Sends one command: above protocol version 2 as the byte 0xFF, the text's length (16 bits,
// low byte first) and the text, in three sends; otherwise the text alone. A link that is down
// drops it.
void SendCommand(ThreadedSocket& link, int protocolVersion, std::string_view text);
// The severity filter command, then the module filter command.
void SendFilters(ThreadedSocket& link, int protocolVersion, const FilterFlags& flags);
