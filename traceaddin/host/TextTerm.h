#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

// One text term of the viewer's filters or its find: a substring or a regular expression
// (PCRE2 syntax), with or without regard to case, matched against the stored UTF-8 bytes
// without making a string per line. A case-sensitive substring is a Boyer-Moore-Horspool
// search; the rest is PCRE2 compiled to machine code. Not for use from two threads at once.
class TextTerm {
  public:
    enum class Kind { Substring, RegularExpression };

    // The term, or nothing with error set when pattern is not a valid regular expression.
    static std::optional<TextTerm> Make(const std::string& pattern, Kind kind, bool matchCase,
                                        std::string& error);

    bool Matches(std::string_view text) const;

  private:
    struct Compiled;
    using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;
    explicit TextTerm(std::string literal)
        : literal_(std::make_shared<std::string>(std::move(literal))),
          searcher_(std::make_shared<Searcher>(literal_->begin(), literal_->end())) {}
    explicit TextTerm(std::shared_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}

    // The searcher's table is made once and points into the literal: both are shared, so
    // that a copied term keeps them valid.
    std::shared_ptr<std::string> literal_;
    std::shared_ptr<Searcher> searcher_;
    std::shared_ptr<Compiled> compiled_;
};
