#pragma once

// The version as the about box and --version show it.
inline constexpr const char* kCorvaneVersionText = "Corvane Version 1.7.0.1";
