#pragma once

#include "logger/TextTerm.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Rules that colour the rows whose text or module matches: a substring or a regular
// expression, with or without case, and a foreground and a background colour (either may be
// left out). The first rule that matches a line colours it; they are looked at as rows are
// painted, never over the store. Kept as JSON, in the settings and in files to share:
//   [{"pattern": "timeout", "regex": false, "case": false,
//     "foreground": "#c00000", "background": "#fff0f0"}]
struct HighlightRule {
    std::string pattern;
    bool regex = false;
    bool matchCase = false;
    QColor foreground; // invalid: the level's colour
    QColor background; // invalid: none
};

class HighlightRules {
  public:
    // False with error (naming the rule) when the JSON is not a list of rules, a colour is
    // not one, or a pattern is not a valid regular expression.
    bool Set(std::vector<HighlightRule> rules, QString& error);
    bool FromJson(const QByteArray& json, QString& error);
    QByteArray ToJson() const;
    bool Load(const QString& path, QString& error);
    bool Save(const QString& path, QString& error) const;

    const std::vector<HighlightRule>& Rules() const { return rules_; }
    bool Empty() const { return rules_.empty(); }
    // The first rule matching the text or the module, or nullptr.
    const HighlightRule* Match(std::string_view text, std::string_view module) const;

  private:
    std::vector<HighlightRule> rules_;
    std::vector<TextTerm> terms_;
};
