#include "LinkEvents.h"

#include "LevelNames.h"

namespace {

bool LinkUp(LoadedAddIn& addIn) {
    std::int32_t state = LinkDisconnected;
    return addIn.Link() && SUCCEEDED(addIn.Link()->GetState(&state)) && state == LinkConnected;
}

constexpr int CheckEveryMs = 250;

} // namespace

LinkEvents::LinkEvents(LoggerHost& host, std::vector<bool> up, const std::atomic<bool>& traced,
                       Say say)
    : host_(host), say_(std::move(say)), traced_(traced) {
    for (std::size_t i = 0; i < up.size(); ++i) {
        links_.push_back({up[i], up[i], false, {}});
        if (!up[i])
            continue;
        links_.back().upFor.start();
        // A link open from the start is an event of its own: without it, the first line a
        // wrong service sends would be the only sign of the link.
        if (i < host_.AddIns().size())
            say_(i, host_.AddIns()[i]->DisplayName() + ": the trace link is up");
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start(CheckEveryMs);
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
            link.everUp = link.everUp || link.up;
            link.quietSaid = false;
            if (link.up)
                link.upFor.start();
        }
        if (link.up && !link.quietSaid && !traced_.load(std::memory_order_relaxed) &&
            link.upFor.elapsed() >= QuietMs) {
            link.quietSaid = true;
            say_(i, name + ": connected but no trace frame after 5 s: is this the target's trace "
                           "port?");
        }
    }
}
