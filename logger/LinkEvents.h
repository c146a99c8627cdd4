#pragma once

#include "logger/LoggerHost.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Watches the add-ins' trace links and tells what happens to them, as the host's own lines
// (HostLevel): a link that went down, one that came up (again), and one that is up but has
// carried no trace line for a while, as a wrong or silent service does: nothing else would
// tell it from a working link to a quiet target.
class LinkEvents {
  public:
    // source: the add-in object's place in the host's AddIns().
    using Say = std::function<void(std::size_t source, const std::string& text)>;
    static constexpr qint64 QuietMs = 5000;

    // How each add-in's link came out of opening at start.
    enum class Start { Closed, Up, Reconnecting };
    // start: per add-in (those without the extension Closed), said at once for the links up or
    // reconnecting; traced: set once a trace line has come (TraceLine), on any thread.
    LinkEvents(LoggerHost& host, const std::vector<Start>& start, const std::atomic<bool>& traced,
               Say say);
    // What Open's result says of a link's start.
    static Start StartOf(HRESULT opened);
    // Whether a line of level is a target's trace line, not the add-in's or the host's own.
    static bool TraceLine(int level);

  private:
    void Check();

    struct Link {
        bool up;
        bool everUp;
        bool quietSaid;
        QElapsedTimer upFor;
    };
    LoggerHost& host_;
    Say say_;
    const std::atomic<bool>& traced_;
    std::vector<Link> links_;
    QTimer timer_;
};
