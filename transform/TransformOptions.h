#pragma once

#include <string>

enum class OutputForm { SingleArray = 0, DoubleArray = 1, NorvikScript = 2, DataOnly = 3 };

// What the dialog (or the terminal front end) chose for one transform pass.
struct TransformOptions {
    OutputForm outputForm = OutputForm::SingleArray;
    bool insertPacketsCount = true;
    bool insertRemarks = true;
    std::string scriptPath; // empty: no script chosen
};
