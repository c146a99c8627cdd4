// Decodes an Intel HEX file the way the engine does (LoadImage, then every NextBlock) and
// writes the blocks one after the other to a binary file; gaps are not filled. Used by
// bench_hex only.
#include "datafiles/CFlashProgrammerHexFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hex-decode IMAGE.hex OUT.bin\n");
        return 2;
    }
    CFlashProgrammerHexFile file;
    std::size_t size = 0;
    if (!file.Open(argv[1], "r") || !file.LoadImage(size) || !file.Close()) {
        std::fprintf(stderr, "hex-decode: cannot read %s\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    static char outputBuffer[1 << 16];
    std::setvbuf(out, outputBuffer, _IOFBF, sizeof outputBuffer);
    bool firstCall = true, done = false;
    std::size_t position = 0;
    std::uint8_t block[CFlashProgrammerHexFile::kMaxBlockLength];
    std::uint16_t length = 0;
    std::uint32_t address = 0;
    bool ok = true;
    while (!done && ok) {
        ok = CFlashProgrammerHexFile::NextBlock(firstCall, position, done, block, length, address);
        ok = ok && (length > 0 || done);
        std::fwrite(block, 1, length, out);
    }
    bool written = std::fclose(out) == 0;
    if (!ok)
        std::fprintf(stderr, "hex-decode: format error at byte %zu\n", position);
    return ok && written ? 0 : 1;
}
