#pragma once

// The store drops whole 4 MB blocks and batches of lines grow and shrink by megabytes. With
// glibc's default, the first such block freed raises the size above which memory is mapped
// apart, so later blocks come from the heap and stay there once freed: under a flood at the
// line limit the process kept growing. A fixed threshold keeps every large block mapped apart
// and given back to the system when freed. Called once at the start, before any thread runs.
void KeepLargeBlocksReturnable();
