#include "OpenOcdScanPort.h"

#include "SvfText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

constexpr int kInstructionBits = 4;
constexpr int kMaxScanBits = 64;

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

std::string TclValue(std::uint64_t value, int bits) {
    return "0x" + SvfHex(value, bits);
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
    // OpenOCD has reset the TAP at its start, and its DR scans need an IR scan after a reset.
    sent_ = TapContext{};
    sent_.instructionLost = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-svf-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !link_.Connect(address_))
        return -1;
    folder_ = pattern;
    std::optional<std::string> names = link_.Request("jtag names");
    std::istringstream words(names.value_or(""));
    words >> tap_;
    return tap_.empty() ? -1 : 1;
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

// From Pause-DR OpenOCD's next DR scan skips Update-DR, so every DR scan ends in
// Run-Test/Idle; the one TCK there clocks a core only on its instruction chain, whose scans
// go to Run-Test/Idle anyway.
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
    Queue({Kind::Idle});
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
    if (scan.kind == Kind::Ir) {
        context.instruction = static_cast<std::uint32_t>(scan.value);
        context.instructionLost = false;
    }
    if (scan.selects) {
        context.selection = scan;
        context.selectionInstruction = context.instruction.value_or(0);
    }
}

// One request for everything held back: the values of the answering scans come back in order,
// or the reason the script stopped.
void OpenOcdScanPort::Send() {
    std::vector<Scan> scans;
    scans.swap(queue_);
    if (failed_)
        return;
    svfFiles_ = 0;
    std::string body;
    std::vector<Scan> stretch;
    TapContext context = sent_;
    for (const Scan& scan : scans) {
        if (!scan.out) {
            stretch.push_back(scan);
            continue;
        }
        body += StretchCommands(stretch, context);
        stretch.clear();
        body += TclCommand(scan, context);
    }
    body += StretchCommands(stretch, context);
    std::optional<std::string> reply =
        link_.Request("set _c {}; set _rc [catch {" + body +
                      "} _r]; if {$_rc != 0} {list E $_r} else {concat K $_c}");
    failed_ = !reply || !Deliver(*reply, scans);
    sent_ = context;
}

std::string OpenOcdScanPort::StretchCommands(const std::vector<Scan>& stretch,
                                             TapContext& context) {
    std::string commands;
    if (stretch.size() < kSvfStretch) {
        for (const Scan& scan : stretch)
            commands += TclCommand(scan, context);
        return commands;
    }
    std::string file = SvfFile(stretch, context);
    for (const Scan& scan : stretch)
        Advance(scan, context);
    context.instructionLost = true;
    return file.empty() ? "error {SVF file not written};" : "svf {" + file + "} -quiet;";
}

std::string OpenOcdScanPort::TclCommand(const Scan& scan, TapContext& context) const {
    std::string command;
    if (scan.kind == Kind::Dr && context.instructionLost && context.instruction)
        command = "irscan " + tap_ + " " + TclValue(*context.instruction, kInstructionBits) +
                  " -endstate IRPAUSE;";
    context.instructionLost = false;
    Advance(scan, context);
    switch (scan.kind) {
    case Kind::Ir:
        return command + "irscan " + tap_ + " " + TclValue(scan.value, scan.bits) +
               (scan.toIdle ? ";" : " -endstate IRPAUSE;");
    case Kind::Dr: {
        std::string drscan = "drscan " + tap_ + " " + std::to_string(scan.bits) + " " +
                             TclValue(scan.value, scan.bits);
        return command + (scan.out ? "lappend _c [" + drscan + "];" : drscan + ";");
    }
    case Kind::Idle:
        break;
    }
    return command + "runtest 1;";
}

std::string OpenOcdScanPort::SvfFile(const std::vector<Scan>& stretch, const TapContext& context) {
    auto sir = [](std::uint64_t value, bool toIdle) {
        return std::string("ENDIR ") + (toIdle ? "IDLE" : "IRPAUSE") + ";\nSIR " +
               std::to_string(kInstructionBits) + " TDI(" + SvfHex(value, kInstructionBits) +
               ");\n";
    };
    auto sdr = [](const Scan& scan) {
        return "SDR " + std::to_string(scan.bits) + " TDI(" + SvfHex(scan.value, scan.bits) +
               ");\n";
    };
    std::string text = "ENDDR IDLE;\n";
    if (context.selection)
        text += sir(context.selectionInstruction, false) + sdr(*context.selection);
    if (context.instruction)
        text += sir(*context.instruction, false);
    for (const Scan& scan : stretch) {
        if (scan.kind == Kind::Ir)
            text += sir(scan.value, scan.toIdle);
        else if (scan.kind == Kind::Dr)
            text += sdr(scan);
        else
            text += "RUNTEST 1 TCK;\n";
    }
    std::string path = (folder_ / ("batch-" + std::to_string(svfFiles_++) + ".svf")).string();
    return WriteScratchFile(path, text) ? path : std::string();
}

bool OpenOcdScanPort::Deliver(const std::string& reply, const std::vector<Scan>& scans) {
    std::istringstream words(reply);
    std::string word;
    if (!(words >> word) || word != "K")
        return false;
    for (const Scan& scan : scans) {
        if (!scan.out)
            continue;
        if (!(words >> word))
            return false;
        char* end = nullptr;
        std::uint64_t value = std::strtoull(word.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        StoreValue(value, scan.bits, scan.out);
    }
    return !(words >> word);
}
