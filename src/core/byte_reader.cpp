// The capped whole-file read shared by every file loader.
#include "core/byte_reader.h"

// Gives 1 once the file opens, even if the read stopped early; a null or empty path gives 0.
int ReadFileCapped(const char* path, std::vector<uint8_t>& out, size_t maxLen) {
    out.clear();
    if (!path || !*path)
        return 0;
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    ReadOpenFileCapped(f, out, maxLen);
    fclose(f);
    return 1;
}

void ReadOpenFileCapped(FILE* f, std::vector<uint8_t>& out, size_t maxLen) {
    out.clear();
    uint8_t chunk[65536];
    while (out.size() <= maxLen) {
        size_t want = sizeof(chunk);
        // With maxLen 100 the first want is 101, so a 500-byte file leaves 101 bytes, which shows
        // the caller it is too long.
        if (want > maxLen + 1 - out.size())
            want = maxLen + 1 - out.size();
        size_t n = fread(chunk, 1, want, f);
        out.insert(out.end(), chunk, chunk + n);
        if (n < want)
            break;
    }
}
