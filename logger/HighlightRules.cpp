/*
 * Keeps the rules beside their compiled terms and converts the rules to and from JSON. Load passes
 * the file's bytes to FromJson, which ends in Set, the one place that writes the two vectors. That
 * keeps terms_[i] the compiled form of rules_[i], which Match relies on. Input that fails at any
 * step leaves the previous rules in force.
 */
#include "logger/HighlightRules.h"

#include "common/SafeFileWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// Tells three cases apart: an invalid QColor for no colour, a valid one, and nullopt for a name
// that is not a colour. A value that is not a string, such as 5, reads as an empty string and so
// as no colour.
std::optional<QColor> ColourOf(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull() || value.toString().isEmpty())
        return QColor();
    QColor colour = QColor::fromString(value.toString());
    return colour.isValid() ? std::optional(colour) : std::nullopt;
}

// No colour is written as null, which ColourOf reads back as no colour.
QJsonValue ColourValue(const QColor& colour) {
    return colour.isValid() ? QJsonValue(colour.name()) : QJsonValue();
}

} // namespace

bool HighlightRules::Set(std::vector<HighlightRule> rules, QString& error) {
    std::vector<TextTerm> terms;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        std::string why;
        std::optional<TextTerm> term = TextTerm::Make(
            rules[i].pattern,
            rules[i].regex ? TextTerm::Kind::RegularExpression : TextTerm::Kind::Substring,
            rules[i].matchCase, why);
        // An empty pattern is refused whatever Make says of it, and is tested first in the message
        // because why may then hold nothing.
        if (!term || rules[i].pattern.empty()) {
            error = QString("rule %1: %2")
                        .arg(i + 1)
                        .arg(rules[i].pattern.empty() ? QString("no pattern")
                                                      : QString::fromStdString(why));
            return false;
        }
        terms.push_back(std::move(*term));
    }
    // Both vectors are replaced together, and only after every rule has compiled.
    rules_ = std::move(rules);
    terms_ = std::move(terms);
    return true;
}

bool HighlightRules::FromJson(const QByteArray& json, QString& error) {
    QJsonParseError parse;
    QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    // Valid JSON may still be an object instead of a list; the parser has no error text for that,
    // so it gets its own.
    if (parse.error != QJsonParseError::NoError || !document.isArray()) {
        error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                        : QString("not a list of rules");
        return false;
    }
    std::vector<HighlightRule> rules;
    for (const QJsonValue& value : document.array()) {
        // An entry that is not an object gives an empty one, which then fails the pattern test
        // below.
        QJsonObject object = value.toObject();
        std::optional<QColor> foreground = ColourOf(object["foreground"]);
        std::optional<QColor> background = ColourOf(object["background"]);
        if (!object["pattern"].isString() || !foreground || !background) {
            // The rules accepted so far give the number: after two good ones the bad one is rule
            // 3.
            error = QString("rule %1: a pattern and colours such as \"#c00000\" or \"red\"")
                        .arg(rules.size() + 1);
            return false;
        }
        // A missing "regex" or "case" reads as false.
        rules.push_back({object["pattern"].toString().toStdString(), object["regex"].toBool(),
                         object["case"].toBool(), *foreground, *background});
    }
    return Set(std::move(rules), error);
}

QByteArray HighlightRules::ToJson() const {
    QJsonArray list;
    for (const HighlightRule& rule : rules_)
        list.append(QJsonObject{{"pattern", QString::fromStdString(rule.pattern)},
                                {"regex", rule.regex},
                                {"case", rule.matchCase},
                                {"foreground", ColourValue(rule.foreground)},
                                {"background", ColourValue(rule.background)}});
    return QJsonDocument(list).toJson();
}

bool HighlightRules::Load(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return FromJson(file.readAll(), error);
}

bool HighlightRules::Save(const QString& path, QString& error) const {
    QByteArray json = ToJson();
    // Receives the error number that strerror turns into text below.
    int failure = 0;
    if (WriteFileSafely(path.toStdString(), std::string_view(json.constData(), json.size()),
                        &failure))
        return true;
    error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}

// The order of the rules is their priority. The pointer leads into rules_, so it must not be kept
// across a Set or a load.
const HighlightRule* HighlightRules::Match(std::string_view text, std::string_view module) const {
    for (std::size_t i = 0; i < terms_.size(); ++i)
        if (terms_[i].Matches(text) || terms_[i].Matches(module))
            return &rules_[i];
    return nullptr;
}
