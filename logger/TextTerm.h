#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

// One text term of the viewer's filters or its find: a substring or a regular expression
// (PCRE2 syntax), with or without regard to case, matched against the stored UTF-8 bytes
// without making a string per line. A case-sensitive substring is a literal search (which can
// also run over many lines' bytes at once); the rest is PCRE2 compiled to machine code. Not for
// use from two threads at once.
class TextTerm {
  public:
    enum class Kind { Substring, RegularExpression };

    // The term, or nothing with error set when pattern is not a valid regular expression.
    static std::optional<TextTerm> Make(const std::string& pattern, Kind kind, bool matchCase,
                                        std::string& error);

    bool Matches(std::string_view text) const;
    // Whether the term is a case-sensitive substring: then Find may look across line ends.
    bool Literal() const { return !compiled_; }
    // A literal term's first place from begin to end, or end (LiteralSearch.h).
    const char* Find(const char* begin, const char* end) const;
    std::size_t Length() const { return literal_.size(); }

  private:
    struct Compiled;
    explicit TextTerm(std::string literal) : literal_(std::move(literal)) {}
    explicit TextTerm(std::shared_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::string literal_;
    std::shared_ptr<Compiled> compiled_;
};
