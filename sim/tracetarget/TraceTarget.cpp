/*
 * Serves trace frames over TCP to one client at a time. Listen must succeed before Run, which
 * accepts clients and passes each to ServeClient. That loop sleeps until NextWake, reads commands,
 * gathers the due lines and statistics in one string and sends it. HandleCommand changes the
 * filters that the line methods consult, and fault_, chosen per connection, alters what is built
 * or how it is written. It all runs in one thread, so the members need no locking.
 */
#include "sim/tracetarget/TraceTarget.h"

#include "sim/tracetarget/TargetFrames.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::size_t GarbageSize = 64;
constexpr std::size_t OversizedBody = 2000;
constexpr unsigned long FastBlockLines = 4096;
// At most this many paced lines go out in one write, so commands keep being read.
constexpr unsigned long MaxLinesPerWake = 10000;

// The bytes FF 02 become "ff 02". Four characters hold a space, two digits and the terminating
// zero.
std::string Hex(const std::string& bytes) {
    std::string text;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02x" : " %02x", c);
        text += digits;
    }
    return text;
}

std::string PeerText(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0)
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + " port " + service;
}

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace

TraceTarget::TraceTarget(const TargetOptions& options, TraceLineSource source, std::FILE* log)
    : options_(options), source_(std::move(source)), log_(log) {}

TraceTarget::~TraceTarget() {
    if (listener_ >= 0)
        close(listener_);
}

bool TraceTarget::Listen(std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int lookup = getaddrinfo(options_.bindAddress.c_str(), std::to_string(options_.port).c_str(),
                             &hints, &found);
    if (lookup != 0) {
        error = "cannot listen on " + options_.bindAddress + ": " + gai_strerror(lookup);
        return false;
    }
    int failure = 0;
    // Tries the addresses in turn and keeps the first that can be bound and listened on. A failed
    // socket is reset to -1 so that the loop goes on, and errno is saved before close can change
    // it.
    for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
        listener_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (listener_ >= 0 &&
            (bind(listener_, a->ai_addr, a->ai_addrlen) != 0 || listen(listener_, 4) != 0)) {
            failure = errno;
            close(listener_);
            listener_ = -1;
        }
    }
    freeaddrinfo(found);
    if (listener_ < 0) {
        error = "cannot listen on " + options_.bindAddress + " port " +
                std::to_string(options_.port) + ": " + std::strerror(failure);
        return false;
    }
    // With port 0 the system picks the port, so the real number has to be asked for after bind.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

void TraceTarget::Run(const volatile std::sig_atomic_t& stop) {
    stop_ = &stop;
    while (!stop) {
        pollfd entry{listener_, POLLIN, 0};
        // The timeout lets the loop look at stop at least every 200 ms while no client comes.
        if (poll(&entry, 1, 200) <= 0)
            continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ServeClient(client, stop);
        close(client);
        if (options_.once)
            return;
    }
}

// Resets the state of a connection, but not source_: a second client continues the script or the
// line numbers where the first one stopped.
void TraceTarget::ServeClient(int fd, const volatile std::sig_atomic_t& stop) {
    std::fprintf(log_, "client connected from %s\n", PeerText(fd).c_str());
    ++connections_;
    bool faulty = options_.faultTimes == 0 || connections_ <= options_.faultTimes;
    fault_ = faulty ? options_.fault : TargetFault::None;
    if (fault_ == TargetFault::BytePerWrite) {
        int on = 1;
        // Without this the kernel could gather the single-byte writes into larger segments.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // A fresh reader drops half a command left by the previous client, and fresh filters let
    // everything pass again.
    commands_ = CommandReader();
    filters_ = TargetFilters();
    start_ = Clock::now();
    nextStatistics_ = start_ + std::chrono::milliseconds(options_.statisticsMs);
    linesTaken_ = linesSent_ = 0;
    bytesSent_ = 0;
    sourceEnded_ = stalled_ = closeAfterSend_ = faultDone_ = false;
    fastBlock_.clear();

    std::string out;
    if (options_.protocolVersion > 0)
        AppendVersion(out, options_.protocolVersion);
    bool open = SendAll(fd, out);
    while (open && !stop) {
        Clock::time_point now = Clock::now();
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(NextWake(now) - now);
        timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                         static_cast<long>(wait.count() % 1000000000)};
        // poll ignores a negative descriptor, so a stalled connection just sleeps for the timeout
        // and neither reads nor notices a close.
        pollfd entry{stalled_ ? -1 : fd, POLLIN, 0};
        int ready = ppoll(&entry, 1, &timeout, nullptr);
        // Commands are read before lines are built, so a new filter already applies to the lines
        // of this round.
        if (ready > 0 && !ReadCommands(fd))
            break;
        if (stalled_)
            continue;
        out.clear();
        open = AppendDueLines(out, Clock::now());
        if (options_.statisticsMs > 0 && Clock::now() >= nextStatistics_) {
            AppendStatistics(out, static_cast<std::uint32_t>(linesSent_), 0, 32);
            // Advancing by the period, not from the current time, keeps the rhythm after a late
            // round.
            nextStatistics_ += std::chrono::milliseconds(options_.statisticsMs);
        }
        // SendAll comes first in the condition so that the last lines, or half a frame, still go
        // out when open is already false.
        open = SendAll(fd, out) && open;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(log_, "client done: %lu lines, %llu bytes in %.6f s\n", linesSent_, bytesSent_,
                 seconds);
}

TraceTarget::Clock::time_point TraceTarget::NextWake(Clock::time_point now) const {
    if (stalled_)
        return now + std::chrono::milliseconds(200);
    Clock::time_point wake = now + std::chrono::seconds(1);
    if (options_.statisticsMs > 0)
        wake = std::min(wake, nextStatistics_);
    // No line can become due here, so only statistics or the one-second limit wake the loop.
    // Taking at least now avoids a negative timeout, which ppoll rejects.
    if (sourceEnded_ || (options_.waitForFilters && !filters_.BothSet()))
        return std::max(wake, now);
    if (options_.rate == 0)
        return now;
    // At 20 lines per second with 3 taken, the next is due 150 ms after the start.
    auto due =
        start_ + std::chrono::nanoseconds(static_cast<long long>(
                     static_cast<double>(linesTaken_) * 1e9 / static_cast<double>(options_.rate)));
    return std::max(std::min(wake, due), now);
}

bool TraceTarget::ReadCommands(int fd) {
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means the peer closed its side. EAGAIN and EINTR only mean that nothing was read this
    // time.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        std::fprintf(log_, "client closed the connection\n");
        return false;
    }
    if (got > 0)
        commands_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    for (const TargetCommand& command : commands_.Take())
        HandleCommand(command);
    return true;
}

void TraceTarget::HandleCommand(const TargetCommand& command) {
    std::fprintf(log_, "command %s \"%s\"\n", Hex(command.bytes).c_str(), command.text.c_str());
    if (filters_.Apply(command.text)) {
        // The block was built with the old filters; emptying it makes AppendFastBlock build a new
        // one.
        fastBlock_.clear();
        std::fprintf(log_, "filters: severities %s modules %s\n", filters_.SeverityFlags().c_str(),
                     filters_.ModuleFlags().c_str());
    }
}

// Returns false when the connection is to end after out has been sent.
bool TraceTarget::AppendDueLines(std::string& out, Clock::time_point now) {
    if (options_.waitForFilters && !filters_.BothSet())
        return true;
    // Lines may be replayed from a block only when they are generated, carry no send time and need
    // no fault handling.
    if (options_.rate == 0 && fault_ == TargetFault::None && !options_.timestamps &&
        options_.scriptPath.empty())
        return AppendFastBlock(out);
    unsigned long due = MaxLinesPerWake;
    if (options_.rate > 0) {
        double elapsed = std::chrono::duration<double>(now - start_).count();
        // The first line is due at once, hence the + 1: after 0.16 s at rate 20 the total is 3 + 1
        // = 4. The clock runs from the connect, so filters arriving after 2 s release 41 lines
        // together.
        auto total = static_cast<unsigned long>(elapsed * static_cast<double>(options_.rate)) + 1;
        due = total > linesTaken_ ? std::min(total - linesTaken_, MaxLinesPerWake) : 0;
    }
    for (unsigned long i = 0; i < due && !sourceEnded_ && !stalled_; ++i)
        if (!AppendLine(out))
            return false;
    return true;
}

// One line from the source, with the fault that is due; false when the connection ends.
bool TraceTarget::AppendLine(std::string& out) {
    SourceLine line;
    if (!source_.Next(line)) {
        sourceEnded_ = true;
        return true;
    }
    // Counts lines before filtering, so rate, count and fault position do not depend on the
    // filters; linesSent_ counts those that passed.
    ++linesTaken_;
    bool faultDue = fault_ != TargetFault::None && FaultDue(Clock::now());
    if (faultDue && fault_ == TargetFault::Stall) {
        stalled_ = true;
        std::fprintf(log_, "stalling\n");
        return true;
    }
    if (faultDue && fault_ == TargetFault::CloseMidFrame) {
        std::string frame;
        AppendTraceLine(frame, line.severity, line.module, line.text);
        // The header announces the full length, so the client is left waiting for the rest when
        // the connection closes.
        out.append(frame, 0, frame.size() / 2);
        std::fprintf(log_, "closing in the middle of a frame\n");
        return false;
    }
    if (faultDue && fault_ == TargetFault::Garbage) {
        // Seeding with the line count gives the same bytes whenever the fault falls on the same
        // line. The line itself follows them.
        std::mt19937 random(static_cast<unsigned>(linesTaken_));
        for (std::size_t i = 0; i < GarbageSize; ++i)
            out.push_back(static_cast<char>(random()));
    }
    // AppendTraceLine adds three bytes, so 1997 characters make a body of 2000.
    if (faultDue && fault_ == TargetFault::Oversized)
        line.text.resize(OversizedBody - 3, '#');
    if (fault_ == TargetFault::ZeroLength)
        AppendFrame(out, "");
    if (options_.timestamps)
        line.text = "t=" + std::to_string(MonotonicNanoseconds()) + " " + line.text;
    if (filters_.Passes(line.severity, line.module)) {
        AppendTraceLine(out, line.severity, line.module, line.text);
        ++linesSent_;
    }
    return options_.count == 0 || linesTaken_ < options_.count;
}

// Once per connection, after --fault-after lines or --fault-after-ms.
bool TraceTarget::FaultDue(Clock::time_point now) {
    // AppendLine has already counted the current line: with faultAfter 5, five lines go out whole
    // and the sixth triggers. The time condition stays true once reached, so faultDone_ is what
    // limits it to one fault.
    bool due = options_.faultAfterMs > 0
                   ? now - start_ >= std::chrono::milliseconds(options_.faultAfterMs)
                   : linesTaken_ == options_.faultAfter + 1;
    if (!due || faultDone_)
        return false;
    faultDone_ = true;
    return true;
}

// Builds a block of 4096 source lines once and then sends the same bytes again, which saves
// formatting; the numbers in the texts therefore repeat from block to block.
bool TraceTarget::AppendFastBlock(std::string& out) {
    if (fastBlock_.empty()) {
        fastBlockLines_ = 0;
        SourceLine line;
        for (unsigned long i = 0; i < FastBlockLines && source_.Next(line); ++i)
            if (filters_.Passes(line.severity, line.module)) {
                AppendTraceLine(fastBlock_, line.severity, line.module, line.text);
                ++fastBlockLines_;
            }
    }
    // With a count of 10000, two blocks cover 8192 lines and the remaining 1808 are made singly,
    // so the total is met exactly.
    unsigned long left = options_.count == 0 ? FastBlockLines : options_.count - linesTaken_;
    if (left >= FastBlockLines) {
        out += fastBlock_;
        linesTaken_ += FastBlockLines;
        linesSent_ += fastBlockLines_;
    } else {
        while (linesTaken_ < options_.count)
            AppendLine(out);
    }
    return options_.count == 0 || linesTaken_ < options_.count;
}

bool TraceTarget::SendAll(int fd, const std::string& bytes) {
    std::size_t step = fault_ == TargetFault::BytePerWrite ? 1 : bytes.size();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, so the loop continues from sent. MSG_NOSIGNAL turns
        // a vanished client into an error return instead of a SIGPIPE that would end the process.
        ssize_t n =
            send(fd, bytes.data() + sent, std::min(step, bytes.size() - sent), MSG_NOSIGNAL);
        // An interrupted send is repeated unless stop is set, so a signal can end a write blocked
        // on a slow client. stop_ is set in Run, which must have started before this is called.
        if (n < 0 && errno == EINTR && !*stop_)
            continue;
        if (n <= 0) {
            std::fprintf(log_, "client gone: %s\n", std::strerror(errno));
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    bytesSent_ += sent;
    return true;
}
