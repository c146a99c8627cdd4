// The trace link end to end over loopback, each figure against a plain socket reader of the
// same byte stream from zelto-sim-target, measured in the same run:
//  (1) throughput: the target sends 60-byte trace lines as fast as it can to
//      zelto-logger --headless writing to /dev/null, or to the plain reader;
//  (2) latency from the target's send to AddLog at 100,000 lines per second, p50 and p99, with
//      the add-in loaded in this process as a host loads it.
#include "bench/BenchProcess.h"

#include "logger/AddInLibrary.h"
#include "logger/HostEventSink.h"
#include "logger/LoadedAddIn.h"

#include <QCoreApplication>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long ThroughputLines = 5000000;
constexpr unsigned long LatencyRate = 100000;
constexpr unsigned long LatencyLines = 300000;
// The plain reader reads as much at a time as the trace link does.
constexpr std::size_t ReadSize = 256 * 1024;

struct Paths {
    std::string logger, target, library, folder;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_trace_link: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& command, const std::string& output) {
    pid_t child = SpawnProgram(command, -1, output);
    if (child < 0)
        Fail("cannot start " + command[0]);
    return child;
}

std::string WaitFor(const std::string& path, const std::string& text, int seconds = 120) {
    for (int i = 0; i < seconds * 100; ++i) {
        std::string content = FileContents(path);
        if (content.find(text) != std::string::npos)
            return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("waited in vain for \"" + text + "\" in " + path);
}

// A running zelto-sim-target and the port it listens on.
struct Target {
    pid_t pid;
    int port;
    std::string log;
};

Target StartTarget(const Paths& paths, const std::vector<std::string>& options) {
    static int number = 0;
    Target target{0, 0, paths.folder + "/target" + std::to_string(++number) + ".log"};
    std::vector<std::string> command{paths.target, "--once", "--statistics-ms", "0"};
    command.insert(command.end(), options.begin(), options.end());
    target.pid = Spawn(command, target.log);
    std::string log = WaitFor(target.log, "listening on port ");
    target.port = std::stoi(log.substr(log.find("port ") + 5));
    return target;
}

// The target's own account of one client: bytes and seconds.
std::pair<double, double> ClientDone(const Target& target) {
    std::string log = WaitFor(target.log, "client done: ");
    unsigned long lines = 0;
    unsigned long long bytes = 0;
    double seconds = 0;
    std::sscanf(log.c_str() + log.find("client done: "),
                "client done: %lu lines, %llu bytes in %lf", &lines, &bytes, &seconds);
    return {static_cast<double>(bytes), seconds};
}

int ConnectPlain(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("the plain reader cannot connect");
    return fd;
}

long long NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The send time a target with --timestamps puts in front of each text.
long long SentAt(std::string_view text) {
    return text.starts_with("t=") ? std::atoll(text.data() + 2) : 0;
}

std::vector<std::string> FastTargetOptions() {
    return {"--rate", "0", "--count", std::to_string(ThroughputLines), "--line-length", "54"};
}

// Reads the target's frames from fd until it closes, with each whole frame (its body and time
// of arrival) handed to onFrame. The frames are found in the read buffer itself; only a frame
// cut by the end of a read moves to the front for the next read.
template <typename OnFrame> void ReadFrames(int fd, OnFrame onFrame) {
    std::vector<char> buffer(ReadSize + 3 + 0xFFFF);
    std::size_t kept = 0;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data() + kept, ReadSize)) > 0) {
        long long now = NowNanoseconds();
        std::size_t size = kept + static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (size - at >= 3) {
            std::size_t length =
                static_cast<unsigned char>(buffer[at + 1]) |
                static_cast<std::size_t>(static_cast<unsigned char>(buffer[at + 2])) << 8;
            if (size - at < 3 + length)
                break;
            onFrame(std::string_view(buffer.data() + at + 3, length), now);
            at += 3 + length;
        }
        kept = size - at;
        std::memmove(buffer.data(), buffer.data() + at, kept);
    }
}

// The target on one core and the reader on another, for both readers alike: left to itself,
// the scheduler now and then puts a reader on the target's core, which halves that run's rate.
// The whole machine again afterwards.
class SeparateCores {
  public:
    SeparateCores() { sched_getaffinity(0, sizeof all_, &all_); }
    ~SeparateCores() { sched_setaffinity(0, sizeof all_, &all_); }
    SeparateCores(const SeparateCores&) = delete;
    SeparateCores& operator=(const SeparateCores&) = delete;
    // Pins this thread, and so what it starts next, to the first or second core it may use.
    void Pin(int which) {
        if (CPU_COUNT(&all_) < 2)
            return;
        for (int cpu = 0, seen = -1; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_) && ++seen == which) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                return;
            }
        }
    }

  private:
    cpu_set_t all_{};
};

// Bytes per second into a plain socket reader that finds the frames' ends, as any reader of
// the stream must.
double PlainRate(const Paths& paths) {
    SeparateCores cores;
    cores.Pin(0);
    Target target = StartTarget(paths, FastTargetOptions());
    cores.Pin(1);
    int fd = ConnectPlain(target.port);
    unsigned long frames = 0;
    ReadFrames(fd, [&frames](std::string_view, long long) { ++frames; });
    close(fd);
    if (frames == 0)
        Fail("the plain reader got no frames");
    auto [bytes, seconds] = ClientDone(target);
    FinishProgram(target.pid, 0);
    return bytes / seconds;
}

// Bytes per second into zelto-logger --headless writing to /dev/null.
double LoggerRate(const Paths& paths) {
    SeparateCores cores;
    cores.Pin(0);
    Target target = StartTarget(paths, FastTargetOptions());
    cores.Pin(1);
    pid_t logger =
        Spawn({paths.logger, "--headless", "--open", "127.0.0.1:" + std::to_string(target.port)},
              "/dev/null");
    auto [bytes, seconds] = ClientDone(target);
    FinishProgram(target.pid, 0);
    if (FinishProgram(logger, SIGINT) != 0)
        Fail("zelto-logger did not end cleanly");
    return bytes / seconds;
}

// The machine is shared: each side's best of three runs.
void Throughput(const Paths& paths) {
    double plainRate = 0, loggerRate = 0;
    for (int run = 0; run < 3; ++run) {
        plainRate = std::max(plainRate, PlainRate(paths));
        loggerRate = std::max(loggerRate, LoggerRate(paths));
    }
    std::printf("(1) %lu lines of 60 bytes as fast as the target sends them over loopback, best "
                "of 3\n",
                ThroughputLines);
    std::printf("  plain socket reader:                 %5.0f MB/s, %5.2f M lines/s\n",
                plainRate / 1e6, plainRate / 60 / 1e6);
    std::printf("  zelto-logger --headless >/dev/null:  %5.0f MB/s, %5.2f M lines/s\n",
                loggerRate / 1e6, loggerRate / 60 / 1e6);
    std::printf("  ratio zelto-logger/plain reader: %.2f (goal: at least 0.5)\n",
                loggerRate / plainRate);
}

double Percentile(std::vector<long long>& values, double fraction) {
    if (values.empty())
        Fail("no latency measured");
    std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return static_cast<double>(values[at]) / 1000.0;
}

std::vector<std::string> LatencyTargetOptions() {
    return {"--rate", std::to_string(LatencyRate), "--count", std::to_string(LatencyLines),
            "--timestamps"};
}

std::vector<long long> PlainLatencies(const Paths& paths) {
    Target target = StartTarget(paths, LatencyTargetOptions());
    int fd = ConnectPlain(target.port);
    std::vector<long long> latencies;
    latencies.reserve(LatencyLines);
    ReadFrames(fd, [&latencies](std::string_view body, long long now) {
        if (body.size() > 3 && body[0] == 0)
            latencies.push_back(now - SentAt(body.substr(3)));
    });
    close(fd);
    FinishProgram(target.pid, 0);
    return latencies;
}

std::vector<long long> AddInLatencies(const Paths& paths) {
    std::vector<long long> latencies(LatencyLines + 16);
    std::atomic<std::size_t> count{0};
    HostEventSink sink([&](int level, std::string_view, std::string_view text) {
        long long sent = SentAt(text);
        std::size_t slot = count.load(std::memory_order_relaxed);
        if (level != 10 && sent && slot < latencies.size()) {
            latencies[slot] = NowNanoseconds() - sent;
            count.store(slot + 1, std::memory_order_release);
        }
    });
    AddInLibrary library;
    std::string error;
    ILoggerControl* control = nullptr;
    if (!library.Load(paths.library, error) ||
        !(control = library.Create(CLSID_LoggerControl, error)))
        Fail(error);
    {
        LoadedAddIn addIn(control, sink, "ZeltoTrace");
        addIn.Control().Connect(0);
        Target target = StartTarget(paths, LatencyTargetOptions());
        std::string remote = "127.0.0.1:" + std::to_string(target.port);
        if (FAILED(addIn.Link()->Open(remote.c_str())))
            Fail("the add-in cannot open the link: " + addIn.StatusText());
        ClientDone(target);
        FinishProgram(target.pid, 0);
        for (int i = 0; i < 100 && count.load() < LatencyLines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        addIn.Link()->Close();
    }
    latencies.resize(count.load(std::memory_order_acquire));
    return latencies;
}

void Latency(const Paths& paths) {
    std::vector<long long> plain = PlainLatencies(paths);
    std::vector<long long> addIn = AddInLatencies(paths);
    double plain50 = Percentile(plain, 0.5), plain99 = Percentile(plain, 0.99);
    double addIn50 = Percentile(addIn, 0.5), addIn99 = Percentile(addIn, 0.99);
    std::printf("(2) latency from the target's send to AddLog at %lu lines/s, %zu lines\n",
                LatencyRate, addIn.size());
    std::printf("  plain socket reader: p50 %.0f us, p99 %.0f us\n", plain50, plain99);
    std::printf("  AddLog of the add-in: p50 %.0f us, p99 %.0f us (goal: p99 below 1000 us)\n",
                addIn50, addIn99);
    std::printf("  ratio add-in/plain reader: p50 %.2f, p99 %.2f\n", addIn50 / plain50,
                addIn99 / plain99);
}

// The add-in's settings with every severity on, so that the target holds nothing back, and its
// registration for zelto-logger, all in a folder of this run.
void PrepareStore(const Paths& paths) {
    setenv("XDG_CONFIG_HOME", paths.folder.c_str(), 1);
    std::filesystem::create_directories(paths.folder + "/Talvix");
    std::ofstream(paths.folder + "/Talvix/libzeltotrace.conf")
        << "[Zelto%20IP]\nSeverity%20Table=11111111111\n";
    if (FinishProgram(
            Spawn({paths.logger, "--headless", "--register", paths.library, "--list"}, "/dev/null"),
            0) != 0)
        Fail("cannot register " + paths.library);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: bench_trace_link PATH/TO/zelto-logger PATH/TO/zelto-sim-target "
                     "PATH/TO/libzeltotrace.so\n");
        return 2;
    }
    char folder[] = "/tmp/bench_trace_link.XXXXXX";
    if (!mkdtemp(folder))
        Fail("cannot make a temporary folder");
    Paths paths{argv[1], argv[2], std::filesystem::absolute(argv[3]).string(), folder};
    PrepareStore(paths);
    QCoreApplication app(argc, argv);
    Throughput(paths);
    Latency(paths);
    std::filesystem::remove_all(folder);
    return 0;
}
