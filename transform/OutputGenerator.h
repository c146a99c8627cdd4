#pragma once

#include "transform/TransformOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Turns the records of one transform pass into the text of the chosen output form.
class OutputGenerator {
  public:
    explicit OutputGenerator(const TransformOptions& options) : options_(options) {}

    // Whether the form begins with the number of packets, which must then be counted first.
    static bool LeadsWithPacketCount(const TransformOptions& options);
    // packets: the script's packet count, for the forms that begin with it.
    void BeginOutput(std::string& out, unsigned packets = 0);
    void AddPacket(std::string& out, const std::uint8_t* payload, std::size_t length);
    void AddRemark(std::string& out, std::string_view text);
    void EndOutput(std::string& out);

    unsigned PacketCount() const { return packetCount_; }

  private:
    void AddNorvikPacket(std::string& out, const std::uint8_t* payload, std::size_t length);
    void AddPointerList(std::string& out) const;

    const TransformOptions& options_;
    unsigned packetCount_ = 0;
    bool dataWritten_ = false;
};
