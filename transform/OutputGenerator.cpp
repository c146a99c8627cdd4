#include "transform/OutputGenerator.h"

#include "transform/ItemFormat.h"
#include "transform/JoinBytes.h"
#include "transform/ScriptStem.h"

#include <numeric>
#include <span>
#include <vector>

namespace {

// Indents the continuation lines of both the byte arrays and the pointer list.
constexpr std::string_view kArrayLineSeparator = ",\r\n                               ";
constexpr std::size_t kNorvikRemarkWidth = 75;

const ItemFormat kByteFormat("0x%02x");

void AddSingleArrayPacket(std::string& out, unsigned number, std::span<const std::uint8_t> bytes) {
    // Static, because constructing an ItemFormat formats 256 strings. Packet 7 becomes
    // g_abPacket07 and packet 100 becomes g_abPacket100, as the width is only a minimum.
    static const ItemFormat prefix("unsigned char g_abPacket%02u[] = {");
    std::string head = prefix(number);
    JoinBytes(out, bytes, {head, "};\r\n", kArrayLineSeparator, ",", kByteFormat, 16});
}

void AddDoubleArrayPacket(std::string& out, std::span<const std::uint8_t> bytes) {
    JoinBytes(out, bytes, {"\t{\r\n\t\t", ",\r\n\t},\r\n", ",\r\n\t\t", ", ", kByteFormat, 16});
}

// The packets' lists are joined by ", ", so that the text can go out as it grows.
void AddDataOnlyPacket(std::string& out, std::span<const std::uint8_t> bytes, bool first) {
    JoinBytes(out, bytes.subspan(1),
              {first ? "0x01, 0x00, " : ", 0x01, 0x00, ", "", ", ", ", ", kByteFormat, 255});
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool OutputGenerator::LeadsWithPacketCount(const TransformOptions& options) {
    return options.insertPacketsCount && (options.outputForm == OutputForm::SingleArray ||
                                          options.outputForm == OutputForm::DoubleArray);
}

void OutputGenerator::BeginOutput(std::string& out, unsigned packets) {
    packetCount_ = 0;
    dataWritten_ = false;
    if (LeadsWithPacketCount(options_)) {
        static const ItemFormat define("#define PACKETS_COUNT\t%u\r\n\r\n");
        out += define(packets);
    }
    if (options_.outputForm != OutputForm::NorvikScript)
        return;
    std::string stem = ScriptStem(options_.scriptPath);
    out += "procedure " + stem + ";\r\nbegin\r\nwriteln(TALVIXWINDOW, \r\n'Runing Init Script -> " +
           stem + "');\r\n\r\n";
}

void OutputGenerator::AddPacket(std::string& out, const std::uint8_t* payload, std::size_t length) {
    ++packetCount_;
    std::span<const std::uint8_t> bytes(payload, length);
    switch (options_.outputForm) {
    case OutputForm::SingleArray:
        AddSingleArrayPacket(out, packetCount_, bytes);
        break;
    case OutputForm::DoubleArray:
        AddDoubleArrayPacket(out, bytes);
        break;
    case OutputForm::NorvikScript:
        AddNorvikPacket(out, payload, length);
        break;
    case OutputForm::DataOnly:
        if (length > 0) {
            AddDataOnlyPacket(out, bytes, !dataWritten_);
            dataWritten_ = true;
        }
        break;
    }
}

// Only HCI commands become tester steps; events and stubs add nothing.
void OutputGenerator::AddNorvikPacket(std::string& out, const std::uint8_t* payload,
                                      std::size_t length) {
    // The opcode sits in bytes 1 and 2, so anything shorter than three bytes can't be a command.
    if (length < 3 || payload[0] != 1)
        return;
    static const ItemFormat header("{********************}\r\n{Packet Opcode 0x%04x}\r\n"
                                   "{********************}\r\nRESET_HCI_ARRAY;\r\n");
    static const ItemFormat addByte("ADD_HCI_BYTE( 0x%02x );");
    // The opcode is stored low byte first: 0x03 0x0c gives 0x0c03.
    std::string head = header(payload[1] + payload[2] * 256u);
    // One item per line makes every gap a line separator, so the item separator stays empty. The
    // leading type byte is written as a step as well.
    JoinBytes(out, std::span<const std::uint8_t>(payload, length),
              {head, "\r\nWRITE_ANY_HCI( HCI_DATA_LENGTH, HCI_DATA_ARRAY );\r\nWAIT(5mS);\r\n\r\n",
               "\r\n", "", addByte, 1});
}

void OutputGenerator::AddRemark(std::string& out, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    // Only text whose first visible character is '#' is a remark; the '#' itself is dropped, so "
    // # Reset" becomes "// Reset" in the single array form.
    if (start == text.size() || text[start] != '#')
        return;
    std::string_view remark = text.substr(start + 1);
    switch (options_.outputForm) {
    case OutputForm::SingleArray:
        out.append("//").append(remark).append("\r\n");
        break;
    case OutputForm::DoubleArray:
        out.append("\t//").append(remark).append("\r\n");
        break;
    case OutputForm::NorvikScript:
        out.append("{ ").append(remark);
        // Padding lines up the closing braces: 20 characters get 55 blanks. Longer remarks are
        // kept whole.
        if (remark.size() < kNorvikRemarkWidth)
            out.append(kNorvikRemarkWidth - remark.size(), ' ');
        out.append(" }\r\n");
        break;
    case OutputForm::DataOnly:
        break;
    }
}

void OutputGenerator::AddPointerList(std::string& out) const {
    static const ItemFormat name("g_abPacket%02u");
    std::vector<unsigned> numbers(packetCount_);
    // Numbering starts at 1 to match AddPacket, which raises the count before using it. The name
    // format must also stay in step with the one in AddSingleArrayPacket.
    std::iota(numbers.begin(), numbers.end(), 1u);
    JoinBytes(
        out, std::span<const unsigned>(numbers),
        {"\r\nunsigned char*  g_abPacket[] = {", "};\r\n", kArrayLineSeparator, ",", name, 15});
}

void OutputGenerator::EndOutput(std::string& out) {
    if (options_.outputForm == OutputForm::NorvikScript)
        out += "end;\r\n";
    else if (options_.outputForm == OutputForm::SingleArray)
        AddPointerList(out);
}
