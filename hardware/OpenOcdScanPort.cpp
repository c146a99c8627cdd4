#include "hardware/OpenOcdScanPort.h"

#include "hardware/SvfText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

constexpr int kInstructionBits = 4;
constexpr int kMaxScanBits = 64;
constexpr char kMismatchLine[] = "tdo check error at line ";
constexpr char kReadBits[] = "READ = 0x";
// Every TAP captures ...01 in its instruction register, so this compare fails on any chain and
// the player must log it: a batch whose log lacks it cannot tell a scan that read 0 from one
// whose mismatch was not logged (OpenOCD told to log nothing), and fails. Its BYPASS clocks
// no core logic.
constexpr char kLogProbe[] = "ENDIR IDLE;\nSIR 4 TDI(f) TDO(0) MASK(3);";
constexpr int kLogProbeLine = 3;

std::uint64_t Masked(std::uint64_t value, int count) {
    return count < kMaxScanBits ? value & ((std::uint64_t{1} << count) - 1) : value;
}

std::uint64_t ValueOf(int count, const std::uint32_t* in) {
    if (!in)
        return 0;
    std::uint64_t value = in[0];
    if (count > 32)
        value |= std::uint64_t{in[1]} << 32;
    return Masked(value, count);
}

void StoreValue(std::uint64_t value, int count, std::uint32_t* out) {
    out[0] = static_cast<std::uint32_t>(value);
    if (count > 32)
        out[1] = static_cast<std::uint32_t>(value >> 32);
}

// A scratch file OpenOCD reads at once: no need to make it durable.
bool WriteScratchFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    file.close();
    return !file.fail();
}

// One statement a line, so that the player's line numbers name the statements.
void AddLines(std::string& text, int& lines, const std::string& statements) {
    text += statements + "\n";
    lines += 1 + static_cast<int>(std::count(statements.begin(), statements.end(), '\n'));
}

std::string Sir(std::uint64_t value, bool toIdle) {
    return std::string("ENDIR ") + (toIdle ? "IDLE" : "IRPAUSE") + ";\nSIR " +
           std::to_string(kInstructionBits) + " TDI(" + SvfHex(value, kInstructionBits) + ");";
}

std::string Sdr(int bits, std::uint64_t value, bool answers) {
    std::string sdr = "SDR " + std::to_string(bits) + " TDI(" + SvfHex(value, bits) + ")";
    if (answers)
        sdr += " TDO(" + SvfHex(0, bits) + ") MASK(" + SvfHex(Masked(~0ull, bits), bits) + ")";
    return sdr + ";";
}

} // namespace

OpenOcdScanPort::OpenOcdScanPort(std::string address) : address_(std::move(address)) {}

OpenOcdScanPort::~OpenOcdScanPort() {
    RemoveFolder();
}

int OpenOcdScanPort::Open(int) {
    Stop();
    failed_ = false;
    queue_.clear();
    groupOpen_ = false;
    sent_ = TapContext{};
    failureDetail_.clear();
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-svf-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return -1;
    folder_ = pattern;
    if (!link_.Connect(address_)) {
        NoteLinkFailure("cannot reach OpenOCD's Tcl server at " + address_);
        return -1;
    }
    std::optional<std::string> names =
        link_.Request("jtag names", OpenOcdTclLink::kMaxReplyBytes, kProbeTimeout);
    if (!names) {
        NoteLinkFailure("what answers at " + address_ + " is not OpenOCD's Tcl server");
        return -1;
    }
    std::istringstream words(*names);
    words >> tap_;
    if (tap_.empty())
        failureDetail_ = "OpenOCD at " + address_ + " declares no JTAG tap";
    return tap_.empty() ? -1 : 1;
}

// A stop that was asked for needs no words.
void OpenOcdScanPort::NoteLinkFailure(const std::string& what) {
    if (!link_.FailureText().empty())
        failureDetail_ = what + ": " + link_.FailureText();
}

int OpenOcdScanPort::Start() {
    return 1;
}

int OpenOcdScanPort::Stop() {
    Flush();
    link_.Close();
    RemoveFolder();
    return 1;
}

void OpenOcdScanPort::RemoveFolder() {
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

void OpenOcdScanPort::ScanIR(std::uint32_t instruction, bool toIdle) {
    Queue({Kind::Ir, kInstructionBits, instruction & 0xF, toIdle});
}

// Every DR scan ends in Run-Test/Idle; the one TCK there clocks a core only on its instruction
// chain, whose scans go to Run-Test/Idle anyway.
void OpenOcdScanPort::ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool) {
    if (count <= 0)
        return;
    if (out)
        StoreValue(0, count, out);
    if (count > kMaxScanBits) {
        failed_ = true;
        return;
    }
    Queue({Kind::Dr, count, ValueOf(count, in), true, out});
}

void OpenOcdScanPort::IdleClock() {
    IdleClocks(1);
}

void OpenOcdScanPort::IdleClocks(int count) {
    if (count > 0)
        Queue({Kind::Idle, count});
}

void OpenOcdScanPort::ScanSelection(std::uint32_t instruction, int count, std::uint32_t value) {
    ScanIR(instruction, false);
    Queue({Kind::Dr, count, Masked(value, count), true, nullptr, true});
}

void OpenOcdScanPort::BeginCaptureGroup() {
    groupOpen_ = true;
}

void OpenOcdScanPort::EndCaptureGroup() {
    groupOpen_ = false;
    for (const Scan& scan : queue_) {
        if (scan.out) {
            Send();
            return;
        }
    }
}

void OpenOcdScanPort::Flush() {
    if (!queue_.empty())
        Send();
}

void OpenOcdScanPort::Queue(const Scan& scan) {
    queue_.push_back(scan);
    if (scan.out && !groupOpen_)
        Send();
}

void OpenOcdScanPort::Advance(const Scan& scan, TapContext& context) {
    if (scan.kind == Kind::Ir)
        context.instruction = static_cast<std::uint32_t>(scan.value);
    if (scan.selects) {
        context.selection = scan;
        context.selectionInstruction = context.instruction.value_or(0);
    }
}

// One request for everything held back; the play goes on past the compares of the answering
// scans, and only a failure of the play itself (no file, no adapter) fails the port.
void OpenOcdScanPort::Send() {
    std::vector<Scan> scans;
    scans.swap(queue_);
    if (failed_)
        return;
    SvfBatch batch = Batch(scans);
    std::optional<std::string> path = WriteBatch(batch.text);
    std::optional<std::string> reply;
    if (path)
        reply = link_.Request("set _rc [catch {capture {svf {" + *path +
                                  "} -ignore_error -quiet}} _r]; format {%d %s} $_rc $_r",
                              OpenOcdTclLink::kMaxReplyBytes +
                                  batch.answerLines.size() * kReplyBytesPerAnswer);
    if (path && !reply)
        NoteLinkFailure("OpenOCD's Tcl server at " + address_);
    failed_ = !reply || !Deliver(*reply, scans, batch.answerLines);
    for (const Scan& scan : scans)
        Advance(scan, sent_);
}

OpenOcdScanPort::SvfBatch OpenOcdScanPort::Batch(const std::vector<Scan>& scans) const {
    SvfBatch batch;
    int lines = 0;
    AddLines(batch.text, lines, "ENDDR IDLE;");
    AddLines(batch.text, lines, kLogProbe);
    if (sent_.selection) {
        AddLines(batch.text, lines, Sir(sent_.selectionInstruction, false));
        AddLines(batch.text, lines, Sdr(sent_.selection->bits, sent_.selection->value, false));
    }
    if (sent_.instruction)
        AddLines(batch.text, lines, Sir(*sent_.instruction, false));
    for (const Scan& scan : scans) {
        if (scan.kind == Kind::Ir) {
            AddLines(batch.text, lines, Sir(scan.value, scan.toIdle));
        } else if (scan.kind == Kind::Dr) {
            AddLines(batch.text, lines, Sdr(scan.bits, scan.value, scan.out != nullptr));
            if (scan.out)
                batch.answerLines.push_back(lines);
        } else {
            AddLines(batch.text, lines, "RUNTEST " + std::to_string(scan.bits) + " TCK;");
        }
    }
    return batch;
}

std::optional<std::string> OpenOcdScanPort::WriteBatch(const std::string& text) {
    std::string path = (folder_ / "batch.svf").string();
    if (folder_.empty() || !WriteScratchFile(path, text))
        return std::nullopt;
    return path;
}

// "0 " and the player's log: the probe's mismatch, and each answering scan that did not read 0
// named by its line, followed by the bits it read.
bool OpenOcdScanPort::Deliver(const std::string& reply, const std::vector<Scan>& scans,
                              const std::vector<int>& answerLines) {
    if (!reply.starts_with("0 "))
        return false;
    std::vector<const Scan*> answering;
    for (const Scan& scan : scans)
        if (scan.out)
            answering.push_back(&scan);
    bool logged = false;
    for (std::size_t at = reply.find(kMismatchLine); at != std::string::npos;
         at = reply.find(kMismatchLine, at + 1)) {
        int line = std::atoi(reply.c_str() + at + sizeof(kMismatchLine) - 1);
        if (line == kLogProbeLine) {
            logged = true;
            continue;
        }
        std::size_t bits = reply.find(kReadBits, at);
        auto index = std::find(answerLines.begin(), answerLines.end(), line) - answerLines.begin();
        if (bits == std::string::npos || index == static_cast<long>(answerLines.size()))
            return false;
        std::uint64_t value =
            std::strtoull(reply.c_str() + bits + sizeof(kReadBits) - 1, nullptr, 16);
        StoreValue(value, answering[index]->bits, answering[index]->out);
    }
    return logged;
}
