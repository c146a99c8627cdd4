#include "HexImageBuffer.h"

// Zero-filled at start, never cleared between files.
HexImageText HexImageBuffer;
