#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What a name typed on the command line picks out of a list of names.
struct NameMatch {
    std::optional<std::size_t> index; // the one name picked
    // Without a pick: the names the typed one begins (several), else the nearest ones (the
    // whole list when none is near).
    std::vector<std::string> candidates;
    bool ambiguous = false; // the typed name begins several names
};

// A typed name picks the name it equals, else the one it equals without regard to case, else
// the number that --list shows (from 1), else the one name it begins, without regard to case.
NameMatch MatchName(const std::string& typed, const std::vector<std::string>& names);
