/*
 * Formats a log line as tab-separated text or as a JSON object into a buffer the caller provides.
 * The Write functions return the position after their last byte, so that each call starts where
 * the one before ended. They rely on MaxLineSize for room, so a change to what they write must
 * keep within that bound. FormattedLine allocates the bound, writes, and trims the string to the
 * length used.
 */
#include "logger/LineForms.h"

#include "logger/EscapedText.h"
#include "logger/IsoTime.h"
#include "logger/LevelNames.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The sign and ten digits of -2147483648.
constexpr std::size_t MaxLevelDigits = 11;
// The field names, quotes, commas and braces of a JSON line, and the longest level name.
constexpr std::size_t JsonFrame = 96;
constexpr std::size_t MaxJsonEscapedSize(std::size_t size) {
    return 6 * size;
}

char* WriteText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

bool IsJsonControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

char* WriteJsonCode(char* out, unsigned code) {
    static constexpr char Digits[] = "0123456789abcdef";
    out = WriteText(out, "\\u00");
    *out++ = Digits[code >> 4];
    *out++ = Digits[code & 0xF];
    return out;
}

// A JSON string with its quotes. C1 controls (UTF-8 C2 80 to C2 9F) become \u0080 to \u009f.
char* WriteJsonString(char* out, std::string_view text) {
    *out++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // At the last byte next is 0, which is outside 80 to 9F, so a C2 at the end is copied as
        // it is.
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else if (c == '\n' || c == '\t' || c == '\r') {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
        } else if (IsJsonControl(c)) {
            out = WriteJsonCode(out, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out = WriteJsonCode(out, next);
            // The escape stands for both bytes of the pair, so the second is skipped.
            ++i;
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out++ = '"';
    return out;
}

char* WriteTextForm(char* out, const LineFields& fields, bool withTime) {
    if (withTime) {
        out = WriteIsoTime(out, fields.receivedMs);
        *out++ = '\t';
    }
    out = std::to_chars(out, out + MaxLevelDigits, fields.level).ptr;
    *out++ = '\t';
    out = WriteEscaped(out, fields.module);
    *out++ = '\t';
    return WriteEscaped(out, fields.text);
}

char* WriteJsonForm(char* out, const LineFields& fields) {
    out = WriteText(out, "{\"time\":\"");
    out = WriteIsoTime(out, fields.receivedMs);
    out = WriteText(out, "\",\"level\":");
    out = std::to_chars(out, out + MaxLevelDigits, fields.level).ptr;
    out = WriteText(out, ",\"level_name\":");
    out = WriteJsonString(out, LevelText(fields.level));
    out = WriteText(out, ",\"module\":");
    out = WriteJsonString(out, fields.module);
    out = WriteText(out, ",\"text\":");
    out = WriteJsonString(out, fields.text);
    out = WriteText(out, ",\"peer\":");
    out = WriteJsonString(out, fields.peer);
    *out++ = '}';
    return out;
}

} // namespace

std::size_t MaxLineSize(const LineFields& fields) {
    std::size_t bytes = fields.module.size() + fields.text.size() + fields.peer.size();
    // JsonFrame also leaves room for the tabs and line feed of the text form. The larger of the
    // two escaped sizes is taken because the form is not known here.
    return JsonFrame + IsoTimeSize + MaxLevelDigits +
           std::max(MaxEscapedSize(bytes), MaxJsonEscapedSize(bytes));
}

char* WriteLine(char* out, LineForm form, const LineFields& fields, bool withTime) {
    out =
        form == LineForm::Json ? WriteJsonForm(out, fields) : WriteTextForm(out, fields, withTime);
    *out++ = '\n';
    return out;
}

std::string FormattedLine(LineForm form, const LineFields& fields, bool withTime) {
    std::string line(MaxLineSize(fields), '\0');
    line.resize(
        static_cast<std::size_t>(WriteLine(line.data(), form, fields, withTime) - line.data()));
    return line;
}
