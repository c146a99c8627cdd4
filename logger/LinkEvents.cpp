/*
 * Polls the add-ins' links from a timer and reports changes as text through say_. The constructor
 * announces the links that start up or reconnecting, and each Check then compares the present
 * state with the one last reported. Links and add-ins are matched by their index. The traced flag
 * is shared, so one trace line from any target ends the notices about quiet links for all of them.
 * The timer needs a running event loop in its thread.
 */
#include "logger/LinkEvents.h"

#include "logger/LevelNames.h"

namespace {

// No link extension or a failed GetState counts as down, and so does any state other than
// connected.
bool LinkUp(LoadedAddIn& addIn) {
    std::int32_t state = LinkDisconnected;
    return addIn.Link() && SUCCEEDED(addIn.Link()->GetState(&state)) && state == LinkConnected;
}

constexpr int CheckEveryMs = 250;

} // namespace

LinkEvents::LinkEvents(LoggerHost& host, const std::vector<Start>& start,
                       const std::atomic<bool>& traced, Say say)
    : host_(host), say_(std::move(say)), traced_(traced) {
    for (std::size_t i = 0; i < start.size(); ++i) {
        bool up = start[i] == Start::Up;
        // A link up at the start has been up already, so its return after a break reads as up
        // again.
        links_.push_back({up, up, false, {}});
        if (up)
            links_.back().upFor.start();
        if (i >= host_.AddIns().size())
            continue;
        // A link open from the start, or trying to open, is an event of its own: without it,
        // the first line a wrong service sends would be the only sign of the link.
        LoadedAddIn& addIn = *host_.AddIns()[i];
        if (up)
            say_(i, addIn.DisplayName() + ": the trace link is up");
        else if (start[i] == Start::Reconnecting)
            say_(i, addIn.DisplayName() + ": reconnecting: waiting for the target (" +
                        addIn.StatusText() + "), Auto Reconnect is on");
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start(CheckEveryMs);
}

LinkEvents::Start LinkEvents::StartOf(HRESULT opened) {
    return opened == S_OK ? Start::Up : opened == S_FALSE ? Start::Reconnecting : Start::Closed;
}

bool LinkEvents::TraceLine(int level) {
    return level != AddInLevel && level != HostLevel;
}

void LinkEvents::Check() {
    for (std::size_t i = 0; i < links_.size() && i < host_.AddIns().size(); ++i) {
        LoadedAddIn& addIn = *host_.AddIns()[i];
        Link& link = links_[i];
        std::string name = addIn.DisplayName();
        if (addIn.Link() && LinkUp(addIn) != link.up) {
            link.up = !link.up;
            say_(i, name + (!link.up      ? ": the trace link is down: " + addIn.StatusText()
                            : link.everUp ? ": the trace link is up again"
                                          : ": the trace link is up"));
            // Set after the message, which needs to know whether the link had been up before.
            link.everUp = link.everUp || link.up;
            // Each change allows a new notice, and the 5 s count from the latest time the link
            // came up.
            link.quietSaid = false;
            if (link.up)
                link.upFor.start();
        }
        // Relaxed order is enough, as no other data is read on the strength of the flag.
        if (link.up && !link.quietSaid && !traced_.load(std::memory_order_relaxed) &&
            link.upFor.elapsed() >= QuietMs) {
            link.quietSaid = true;
            say_(i, name + ": connected but no trace frame after 5 s: is this the target's trace "
                           "port?");
        }
    }
}
