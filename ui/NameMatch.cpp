#include "ui/NameMatch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>

namespace {

constexpr std::size_t kNearestShown = 3;

std::string Lower(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::vector<std::size_t> IndicesWhere(const std::vector<std::string>& names, auto&& wanted) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (wanted(Lower(names[i])))
            found.push_back(i);
    return found;
}

std::optional<std::size_t> ListedNumber(const std::string& typed, std::size_t count) {
    std::size_t number = 0;
    auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
    if (error != std::errc() || end != typed.data() + typed.size() || number < 1 || number > count)
        return std::nullopt;
    return number - 1;
}

// The fewest edits that turn typed into some part of name: a name is near when what was
// typed is close to any stretch of it, such as one of its words.
std::size_t PartDistance(const std::string& typed, const std::string& name) {
    std::vector<std::size_t> row(name.size() + 1, 0);
    for (std::size_t i = 1; i <= typed.size(); ++i) {
        std::vector<std::size_t> next(name.size() + 1, i);
        for (std::size_t j = 1; j <= name.size(); ++j)
            next[j] = std::min(
                {row[j] + 1, next[j - 1] + 1, row[j - 1] + (typed[i - 1] == name[j - 1] ? 0 : 1)});
        row = std::move(next);
    }
    return *std::min_element(row.begin(), row.end());
}

std::vector<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names) {
    std::string lower = Lower(typed);
    std::vector<std::size_t> distance;
    for (const std::string& name : names)
        distance.push_back(PartDistance(lower, Lower(name)));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    std::size_t nearEnough = std::max<std::size_t>(1, typed.size() / 3);
    std::vector<std::string> nearest;
    for (std::size_t i : order)
        if (distance[i] <= nearEnough && nearest.size() < kNearestShown)
            nearest.push_back(names[i]);
    return nearest.empty() ? names : nearest;
}

} // namespace

NameMatch MatchName(const std::string& typed, const std::vector<std::string>& names) {
    if (typed.empty())
        return {std::nullopt, names, false};
    auto exact = std::find(names.begin(), names.end(), typed);
    if (exact != names.end())
        return {static_cast<std::size_t>(exact - names.begin()), {}, false};
    std::string lower = Lower(typed);
    std::vector<std::size_t> equal =
        IndicesWhere(names, [&](const std::string& name) { return name == lower; });
    if (equal.size() == 1)
        return {equal.front(), {}, false};
    if (std::optional<std::size_t> number = ListedNumber(typed, names.size()))
        return {number, {}, false};
    std::vector<std::size_t> begun =
        IndicesWhere(names, [&](const std::string& name) { return name.starts_with(lower); });
    if (begun.size() == 1)
        return {begun.front(), {}, false};
    if (begun.size() > 1) {
        NameMatch match{std::nullopt, {}, true};
        for (std::size_t i : begun)
            match.candidates.push_back(names[i]);
        return match;
    }
    return {std::nullopt, Nearest(typed, names), false};
}
