/*
 * Turns each byte of the client's stream into a pin change, a reply or nothing, strictly in order,
 * so an 'R' samples TDO after the pin bytes before it.
 */
#include "sim/jtagtarget/RemoteBitbang.h"

bool RemoteBitbang::Feed(const std::uint8_t* data, std::size_t size, std::string& replies) {
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t c = data[i];
        if (c >= '0' && c <= '7') {
            unsigned pins = c - '0';
            // '5' is binary 101: TCK high, TMS low, TDI high.
            target_.SetPins(pins & 4, pins & 2, pins & 1);
        } else if (c == 'R') {
            replies.push_back(!tdoStuck_ && target_.Tdo() ? '1' : '0');
        } else if (c >= 'r' && c <= 'u') {
            unsigned lines = c - 'r';
            target_.SetResets(lines & 2, lines & 1);
        } else if (c == 'Q') {
            return false;
        }
    }
    return true;
}
