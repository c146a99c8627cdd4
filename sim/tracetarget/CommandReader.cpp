/*
 * Cuts a byte stream into commands, however the bytes were split on arrival. Feed appends to
 * pending_ and lets TakeOne cut from the front until the buffer is empty or starts with an
 * incomplete command, which waits there for the next Feed. Finished commands queue in done_ until
 * Take hands them over.
 */
#include "sim/tracetarget/CommandReader.h"

#include <utility>

namespace {

constexpr char Marker = '\xFF';
constexpr std::size_t FramedHeader = 3;
constexpr std::size_t SeverityCommandLength = 15;
constexpr std::size_t ModuleCommandLength = 52;

// Length of the plain command at the start of text, 0 while it is incomplete.
std::size_t PlainLength(std::string_view text) {
    if (text.size() < 2)
        return 0;
    std::string_view head = text.substr(0, 2);
    std::size_t length = head == "51" || head == "50" ? 2
                         : head == "42"               ? SeverityCommandLength
                         : head == "45"               ? ModuleCommandLength
                                                      : text.size();
    return text.size() >= length ? length : 0;
}

} // namespace

void CommandReader::Feed(std::string_view bytes) {
    pending_.append(bytes);
    while (!pending_.empty() && TakeOne()) {
    }
}

bool CommandReader::TakeOne() {
    TargetCommand command;
    if (pending_[0] == Marker) {
        if (pending_.size() < FramedHeader)
            return false;
        // The unsigned casts keep bytes from 0x80 up from turning negative. Length bytes 05 01
        // give 5 + 1 * 256 = 261.
        std::size_t length = static_cast<unsigned char>(pending_[1]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(pending_[2])) << 8;
        if (pending_.size() < FramedHeader + length)
            return false;
        command.bytes = pending_.substr(0, FramedHeader + length);
        command.text = pending_.substr(FramedHeader, length);
        command.framed = true;
    } else {
        std::size_t length = PlainLength(pending_);
        if (length == 0)
            return false;
        command.bytes = command.text = pending_.substr(0, length);
    }
    // A taken command has at least two bytes, so pending_ shrinks on each success and the loop in
    // Feed ends.
    pending_.erase(0, command.bytes.size());
    done_.push_back(std::move(command));
    return true;
}

std::vector<TargetCommand> CommandReader::Take() {
    return std::exchange(done_, {});
}
