/*
 * Builds scripts in memory by appending to one byte string; each adder returns the fixture itself,
 * so calls chain and the call order is the file order.
 */
#include "tests/transform/BtsFixture.h"

#include "tests/common/TempDir.h"

BtsFixture::BtsFixture() {
    bytes_ = "BTSB";
    bytes_.append(28, '\0');
}

// Both fields go out low byte first: a length of 4097 (0x1001) becomes the bytes 01 10.
BtsFixture& BtsFixture::Head(std::uint16_t type, std::uint16_t length) {
    bytes_ += static_cast<char>(type & 0xff);
    bytes_ += static_cast<char>(type >> 8);
    bytes_ += static_cast<char>(length & 0xff);
    bytes_ += static_cast<char>(length >> 8);
    return *this;
}

BtsFixture& BtsFixture::Raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.append(bytes.begin(), bytes.end());
    return *this;
}

BtsFixture& BtsFixture::Record(std::uint16_t type, const std::vector<std::uint8_t>& payload) {
    // The size is narrowed to 16 bits, so a payload must stay under 65536 bytes for the head to
    // match it.
    return Head(type, static_cast<std::uint16_t>(payload.size())).Raw(payload);
}

BtsFixture& BtsFixture::Packet(const std::vector<std::uint8_t>& payload) {
    return Record(1, payload);
}

BtsFixture& BtsFixture::Remark(const std::string& text) {
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    payload.push_back(0);
    return Record(6, payload);
}

void BtsFixture::WriteTo(const std::string& path) const {
    WriteWholeFile(path, bytes_);
}

BtsFixture InitScript() {
    BtsFixture script;
    script.Remark("# Reset").Packet({0x01, 0x03, 0x0c, 0x00}).Packet({0x01, 0x01, 0x10, 0x00});
    return script;
}
