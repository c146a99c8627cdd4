#include "logger/TextTerm.h"

#include "logger/LiteralSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

struct TextTerm::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    ~Compiled() {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

std::optional<TextTerm> TextTerm::Make(const std::string& pattern, Kind kind, bool matchCase,
                                       std::string& error) {
    if (kind == Kind::Substring && matchCase)
        return TextTerm(pattern);
    // Lines are matched as they are stored; a target's text is not always valid UTF-8, so the
    // check is left out (PCRE2_MATCH_INVALID_UTF matches what is valid and skips the rest).
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (kind == Kind::Substring)
        options |= PCRE2_LITERAL;
    if (!matchCase)
        options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_shared<Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &code, &offset, nullptr);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        error = reinterpret_cast<const char*>(message) + std::string(" at position ") +
                std::to_string(offset);
        return std::nullopt;
    }
    // Without JIT (an unusual build of the library) the interpreter still gives the answer.
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    compiled->match = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    return TextTerm(std::move(compiled));
}

const char* TextTerm::Find(const char* begin, const char* end) const {
    return FindLiteral(begin, end, literal_);
}

bool TextTerm::Matches(std::string_view text) const {
    const char* end = text.data() + text.size();
    if (!compiled_)
        return Find(text.data(), end) != end;
    return pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                       0, compiled_->match, nullptr) >= 0;
}
