#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds the bytes of a .bts script: the 32-byte header, then records in the order added.
class BtsFixture {
  public:
    BtsFixture();
    BtsFixture& Packet(const std::vector<std::uint8_t>& payload);
    BtsFixture& Remark(const std::string& text); // the NUL is added
    BtsFixture& Record(std::uint16_t type, const std::vector<std::uint8_t>& payload);
    // A record head declaring length bytes, followed by only the bytes given.
    BtsFixture& Head(std::uint16_t type, std::uint16_t length);
    BtsFixture& Raw(const std::vector<std::uint8_t>& bytes);

    const std::string& Bytes() const { return bytes_; }
    void WriteTo(const std::string& path) const;

  private:
    std::string bytes_;
};

// The two packets and the remark of the worked example script init.bts.
BtsFixture InitScript();
