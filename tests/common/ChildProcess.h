#pragma once

#include <functional>
#include <sys/types.h>

// Runs body in a forked child whose files may grow to at most maxFileSize bytes (a full disk
// as far as the child can tell) and returns the child's exit status, or -1 if it did not exit.
int RunWithFileSizeLimit(off_t maxFileSize, const std::function<int()>& body);

// Runs body in a forked child and returns its exit status (-1 if it did not exit), with the
// most memory the child held at once, in KiB, in peakKiB.
int RunMeasuringPeakMemory(const std::function<int()>& body, long& peakKiB);
