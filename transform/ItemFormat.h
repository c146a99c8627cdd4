#pragma once

#include <string>
#include <string_view>

// A printf format with one unsigned conversion (%u or %x, optionally zero-padded to a width,
// as in "0x%02x" or "g_abPacket%02u"), split once so that formatting a value parses nothing.
class ItemFormat {
  public:
    explicit ItemFormat(std::string_view printfFormat);

    // The formatted value; scratch holds it when it is not one of the prepared byte texts.
    std::string_view Text(unsigned value, std::string& scratch) const;
    std::string operator()(unsigned value) const {
        std::string scratch;
        return std::string(Text(value, scratch));
    }

  private:
    void AppendFormatted(std::string& out, unsigned value) const;

    // Every byte value already formatted, as packets are formatted a byte at a time.
    std::string byteTexts_[256];
    std::string before_;
    std::string after_;
    unsigned width_ = 0;
    char pad_ = ' ';
    bool hex_ = false;
};
