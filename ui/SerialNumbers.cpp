/*
 * Hands out serial numbers from a shared state file and writes them into Intel HEX text. Taking
 * and giving back both run as a change to the state under an exclusive file lock: read, change,
 * write, unlock. Numbers given back are used before new ones. The image is patched line by line,
 * following the address records to know where each data byte lands.
 */
#include "ui/SerialNumbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// Takes decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. A minus sign is
// refused because strtoull would wrap it to a huge number; overflow shows in errno.
std::optional<std::uint64_t> Number(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || text[0] == '-')
        return std::nullopt;
    return value;
}

std::string HexByte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// The checksum makes all bytes of the record add up to 0 modulo 256. For type 4 with data 08 00
// the sum is 0E, so the record is :020000040800F2.
std::string Record(unsigned type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string line = ":" + HexByte(static_cast<unsigned>(data.size())) + HexByte(address >> 8) +
                       HexByte(address & 0xFF) + HexByte(type);
    for (std::uint8_t byte : data) {
        line += HexByte(byte);
        sum += byte;
    }
    return line + HexByte(0x100 - (sum & 0xFF)) + "\n";
}

struct State {
    std::uint64_t next = 0;
    std::set<std::uint64_t> givenBack;
};

// A new, empty file gives the plan's first number; once the file holds a next number, that one
// counts instead. Words other than "next" and "free" are skipped with their value.
State ReadState(int fd, std::uint64_t first) {
    std::string text;
    char chunk[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    State state{first, {}};
    std::istringstream lines(text);
    for (std::string word; lines >> word;) {
        std::string value;
        lines >> value;
        if (word == "next")
            state.next = Number(value).value_or(first);
        else if (word == "free")
            if (std::optional<std::uint64_t> number = Number(value))
                state.givenBack.insert(*number);
    }
    return state;
}

bool WriteState(int fd, const State& state) {
    std::string text = "next " + std::to_string(state.next) + "\n";
    for (std::uint64_t number : state.givenBack)
        text += "free " + std::to_string(number) + "\n";
    // pwrite starts at 0 because reading left the file position at the end. fsync has the state on
    // its way to the disk before the number is used.
    return ftruncate(fd, 0) == 0 &&
           pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           fsync(fd) == 0;
}

} // namespace

std::optional<SerialNumberPlan> ParseSerialNumberPlan(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream fields(text);
    for (std::string part; std::getline(fields, part, ':');)
        parts.push_back(part);
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    // Without a fourth part the step is 1: 0x1000:4:100 puts 4 bytes at 0x1000 and counts 100,
    // 101, 102.
    std::optional<std::uint64_t> address = Number(parts[0]), bytes = Number(parts[1]),
                                 first = Number(parts[2]),
                                 step = parts.size() == 4 ? Number(parts[3]) : 1;
    if (!address || *address > 0xFFFFFFFF || !bytes || *bytes < 1 || *bytes > 8 || !first ||
        !step || *step == 0)
        return std::nullopt;
    return SerialNumberPlan{static_cast<std::uint32_t>(*address), static_cast<unsigned>(*bytes),
                            *first, *step};
}

std::string SerialNumberStore::DefaultPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_STATE_HOME counts as unset.
    std::string folder =
        state && *state ? std::string(state) : std::string(home ? home : ".") + "/.local/state";
    return folder + "/corvane/serial-numbers";
}

// Runs the change between reading and writing the state while holding the lock, so two stations
// cannot take the same number. The change has run even when writing fails, so callers must go by
// the returned value.
template <typename Change> bool SerialNumberStore::Locked(Change change, std::string& error) {
    std::error_code made;
    // An error here is not looked at, as opening the file then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), made);
    // Closed on exec, so that a child process cannot inherit the descriptor and keep the lock
    // held.
    int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        error = "cannot use " + path_ + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    State state = ReadState(fd, plan_.first);
    change(state);
    bool written = WriteState(fd, state);
    if (!written)
        error = "cannot write " + path_ + ": " + std::strerror(errno);
    close(fd); // the lock goes with it
    return written;
}

std::optional<std::uint64_t> SerialNumberStore::Take(std::string& error) {
    std::uint64_t taken = 0;
    bool done = Locked(
        [&](State& state) {
            // The lowest number given back goes first. After 100 and 101 are taken and 100 is
            // given back, the next board gets 100 and the one after it 102.
            if (!state.givenBack.empty()) {
                taken = *state.givenBack.begin();
                state.givenBack.erase(state.givenBack.begin());
            } else {
                taken = state.next;
                state.next += plan_.step;
            }
        },
        error);
    // A number whose taking could not be recorded is not handed out, since another station could
    // get it too.
    return done ? std::optional<std::uint64_t>(taken) : std::nullopt;
}

bool SerialNumberStore::GiveBack(std::uint64_t number, std::string& error) {
    return Locked([&](State& state) { state.givenBack.insert(number); }, error);
}

std::string WithSerialNumber(const std::string& hexText, const SerialNumberPlan& plan,
                             std::uint64_t number) {
    std::map<std::uint32_t, std::uint8_t> bytes; // the number's bytes not yet placed
    // Least significant byte first: 0x1234 in 2 bytes at 0x1000 puts 34 at 0x1000 and 12 at
    // 0x1001.
    for (unsigned i = 0; i < plan.bytes; ++i)
        bytes[plan.address + i] = static_cast<std::uint8_t>(number >> (8 * i));
    std::string out;
    std::uint32_t base = 0;
    std::istringstream lines(hexText);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The shortest record has 11 characters: the colon, then two for the count, four for the
        // address, two for the type and two for the checksum. Other lines are kept as they are.
        if (line.size() < 11 || line[0] != ':') {
            out += line + "\n";
            continue;
        }
        unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
        auto offset = static_cast<std::uint16_t>(std::stoul(line.substr(3, 4), nullptr, 16));
        unsigned type = std::stoul(line.substr(7, 2), nullptr, 16);
        std::vector<std::uint8_t> data;
        for (unsigned i = 0; i < count && 9 + 2 * i + 2 <= line.size(); ++i)
            data.push_back(
                static_cast<std::uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16)));
        // Data records hold only the low 16 bits of an address. Type 4 gives the upper 16 bits,
        // type 2 a segment that is multiplied by 16; either holds until the next such record.
        if (type == 4 && data.size() == 2)
            base = static_cast<std::uint32_t>(data[0] << 24 | data[1] << 16);
        else if (type == 2 && data.size() == 2)
            base = static_cast<std::uint32_t>((data[0] << 8 | data[1]) << 4);
        // Bytes that no data record covered go in before the end record, as nothing after it is
        // read. Each gets its own type 4 record, so the base in force does not matter.
        if (type == 1) {
            for (const auto& [address, byte] : bytes) {
                out += Record(4, 0,
                              {static_cast<std::uint8_t>(address >> 24),
                               static_cast<std::uint8_t>(address >> 16)});
                out += Record(0, static_cast<std::uint16_t>(address), {byte});
            }
            bytes.clear();
        }
        if (type == 0) {
            bool changed = false;
            for (std::size_t i = 0; i < data.size(); ++i)
                if (auto found = bytes.find(base + offset + static_cast<std::uint32_t>(i));
                    found != bytes.end()) {
                    data[i] = found->second;
                    bytes.erase(found);
                    changed = true;
                }
            // Only a changed record is built anew with its checksum; an untouched one is copied as
            // text.
            if (changed) {
                out += Record(0, offset, data);
                continue;
            }
        }
        out += line + "\n";
    }
    return out;
}
