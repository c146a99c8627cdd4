#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the configuration file says the program can do: plain values that the dialog lists and
// the engine copies (one FlashType per operation). Names are compared exactly, case included.

// One step of an action item: a typed step (the type keyword as written, with its parameters)
// or a reference to another action item by name (both parameters 0).
struct ActionStep {
    std::string name;
    bool isReference = false;
    std::uint32_t paramA = 0;
    std::uint32_t paramB = 0;

    bool operator==(const ActionStep&) const = default;
};

struct ActionItem {
    std::string name;
    std::vector<ActionStep> steps;

    bool operator==(const ActionItem&) const = default;
};

// What the user picks in the dialog: the action items to run, in order.
struct SequenceItem {
    std::string name;
    std::vector<std::string> actionItemNames;

    bool operator==(const SequenceItem&) const = default;
};

struct FlashType {
    std::string name;
    std::vector<SequenceItem> sequences;
    std::vector<ActionItem> actionItems;

    bool operator==(const FlashType&) const = default;
};
