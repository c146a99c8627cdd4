/*
 * Both counters are constant-initialized, so they are zero before dynamic static constructors run.
 */
#include "traceaddin/ModuleCounts.h"

std::atomic<long> ModuleCounts::objects{0};
std::atomic<long> ModuleCounts::locks{0};
