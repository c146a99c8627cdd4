#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The text of an image file, read whole once so that every later use sees the same bytes, even
// when the file is a pipe or is rewritten meanwhile.
struct ImageFileText {
    enum class Result { Read, OpenFailed, ReadFailed, TooLarge, Stopped };

    Result result = Result::Read;
    std::string text;
    int error = 0; // the errno of a failed open or read
};

// Reads the file at path, up to limit bytes (more is TooLarge). A pipe or FIFO is waited on in
// slices of 100 ms, asking stopRequested before each, so that one nobody writes into holds
// nothing up.
ImageFileText ReadImageFileText(const std::string& path, std::size_t limit,
                                const std::function<bool()>& stopRequested);
