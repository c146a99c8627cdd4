/*
 * Runs the board in a single loop around ppoll. Bytes read from the line wait in one queue until
 * they are due, then go to the board; its output waits in a second queue, moves to a buffer of
 * unwritten bytes when due, and is written as far as the line takes it. Each round does all work
 * that is due and then sleeps until the line is ready, the next due time comes or a signal
 * arrives.
 */
#include "sim/board/BoardLineLoop.h"

#include "sim/board/LineQueue.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// Writes what the line takes without blocking; the rest stays for the next round.
void WriteSome(int fd, std::vector<std::uint8_t>& unwritten) {
    while (!unwritten.empty()) {
        ssize_t n = write(fd, unwritten.data(), unwritten.size());
        // A full line and a failed write both end the round here, with the remaining bytes kept in
        // order.
        if (n <= 0)
            return;
        unwritten.erase(unwritten.begin(), unwritten.begin() + n);
    }
}

std::optional<SimClock::time_point> Earliest(std::optional<SimClock::time_point> a,
                                             std::optional<SimClock::time_point> b) {
    // With one time missing the other is returned, and with both missing the result is empty.
    if (!a || !b)
        return a ? a : b;
    return std::min(*a, *b);
}

// ppoll's time-out until the wake-up time; null (no limit) when there is none.
const timespec* TimeoutUntil(std::optional<SimClock::time_point> wake, timespec& storage) {
    if (!wake)
        return nullptr;
    // A wake-up time already past would give a negative time-out, which ppoll rejects, so it
    // becomes zero. A wait of 1.25 s is stored as 1 second and 250000000 nanoseconds.
    auto wait = std::max(*wake - SimClock::now(), SimClock::duration::zero());
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    storage.tv_sec = seconds.count();
    storage.tv_nsec = std::chrono::nanoseconds(wait - seconds).count();
    return &storage;
}

// Each piece is due a gap after the one before; the queue keeps them in order behind earlier
// output.
void PushInPieces(LineQueue& outgoing, std::vector<std::uint8_t> bytes, SimClock::time_point due,
                  const std::optional<Pieces>& pieces) {
    if (!pieces) {
        outgoing.Push(std::move(bytes), due);
        return;
    }
    // Ten bytes with a size of 4 go out as 4, 4 and 2. The size must not be 0, or this loop would
    // not advance.
    for (std::size_t at = 0; at < bytes.size(); at += pieces->size) {
        std::size_t end = std::min<std::size_t>(bytes.size(), at + pieces->size);
        outgoing.Push({bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(end)},
                      due);
        // When the queue's last due time is later than this piece's nominal one, the pause counts
        // from there, so slow output does not eat up the gap.
        due = std::max(due, outgoing.LastDue()) + std::chrono::milliseconds(pieces->gapMs);
    }
}

} // namespace

void ServeBoardOnLine(SimulatedBoard& board, int fd, bool pace, std::optional<Pieces> pieces,
                      const volatile std::sig_atomic_t& stopRequested, const sigset_t& waitMask) {
    SimClock::duration byteTime = pace ? kByteTimeAt115200 : SimClock::duration::zero();
    LineQueue incoming(byteTime), outgoing(byteTime);
    std::vector<std::uint8_t> unwritten;
    while (!stopRequested) {
        SimClock::time_point now = SimClock::now();
        LineQueue::Arrival arrived = incoming.TakeDue(now);
        board.Receive(arrived.bytes.data(), arrived.bytes.size());
        board.Service();
        // The board answers the moment a command has come in, however late this loop woke up.
        PushInPieces(outgoing, board.TakeOutput(), arrived.lastDue, pieces);
        std::vector<std::uint8_t> due = outgoing.TakeDue(now).bytes;
        unwritten.insert(unwritten.end(), due.begin(), due.end());
        WriteSome(fd, unwritten);
        // Closing waits until everything the board had already sent has left both the queue and
        // the buffer.
        if (board.LineClosed() && outgoing.Empty() && unwritten.empty())
            return;

        timespec storage{};
        auto wake = Earliest(Earliest(incoming.NextDue(), outgoing.NextDue()), board.WakeTime());
        // POLLOUT is asked for only while bytes are waiting. A line with room is nearly always
        // writable, so asking every time would end each sleep at once and keep the loop spinning.
        pollfd entry{fd, static_cast<short>(POLLIN | (unwritten.empty() ? 0 : POLLOUT)), 0};
        // Covers both a time-out, after which due work is done at the top, and a signal, after
        // which stopRequested is tested again.
        if (ppoll(&entry, 1, TimeoutUntil(wake, storage), &waitMask) <= 0)
            continue;
        if (entry.revents & POLLIN) {
            std::vector<std::uint8_t> chunk(4096);
            ssize_t n = read(fd, chunk.data(), chunk.size());
            if (n > 0) {
                chunk.resize(static_cast<std::size_t>(n));
                // Stamped with the time of reading, not with the now of this round, which was
                // taken before the sleep.
                incoming.Push(std::move(chunk), SimClock::now());
            }
        }
    }
}
