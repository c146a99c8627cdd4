#include "ui/ImageFacts.h"

#include "common/FailureText.h"

#include <zlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The data bytes of the Intel HEX records of type 00; what the rate of programming counts.
std::uint64_t DataBytes(const std::string& text) {
    std::uint64_t bytes = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= 9 && line[0] == ':' && line.compare(7, 2, "00") == 0)
            bytes += std::stoul(line.substr(1, 2), nullptr, 16);
    }
    return bytes;
}

} // namespace

bool ReadImageOnce(const std::string& name, const std::string& folder, ImageFacts& facts,
                   std::string& error) {
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) {
        error = FileFailure("read", name, errno);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = FileFailure("read", name, errno);
        return false;
    }
    facts.name = name;
    facts.copyPath = folder + "/image.hex";
    facts.fileSize = text.size();
    facts.crc32 = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    facts.dataBytes = DataBytes(text);
    facts.text = text;
    std::ofstream copy(facts.copyPath, std::ios::binary);
    copy << text;
    copy.close();
    if (!copy) {
        error = FileFailure("write", facts.copyPath, errno);
        return false;
    }
    return true;
}
