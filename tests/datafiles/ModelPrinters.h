/*
 * Prints configuration model objects as text for failed comparisons. The printers nest: a flash
 * type prints its sequences itself and hands each action item on, which in turn hands on its
 * steps.
 */
#pragma once

#include "datafiles/ConfigurationModel.h"

#include <ostream>

// Readable failure messages for the configuration model (found by GoogleTest through ADL).
inline void PrintTo(const ActionStep& step, std::ostream* out) {
    *out << "{" << step.name << (step.isReference ? ", reference" : "") << ", 0x" << std::hex
         << step.paramA << ", 0x" << step.paramB << std::dec << "}";
}

inline void PrintTo(const ActionItem& item, std::ostream* out) {
    *out << item.name << ": ";
    // Steps come out in their stored order, which the model's comparisons depend on.
    for (const ActionStep& step : item.steps)
        PrintTo(step, out);
}

inline void PrintTo(const FlashType& type, std::ostream* out) {
    *out << type.name << " [";
    for (const SequenceItem& sequence : type.sequences) {
        *out << sequence.name << ":";
        for (const std::string& name : sequence.actionItemNames)
            *out << " " << name;
        *out << "; ";
    }
    *out << "] ";
    for (const ActionItem& item : type.actionItems) {
        PrintTo(item, out);
        *out << "; ";
    }
}
