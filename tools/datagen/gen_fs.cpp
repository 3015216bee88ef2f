// File helpers shared by the data set writers.
#include "gen_fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Creates each prefix that ends at a slash, then the whole path, so "out/a/b" makes "out", "out/a"
// and "out/a/b". An existing entry (EEXIST) counts as success, and empty, "." and ".." prefixes
// are skipped.
int Gen_MakeDirs(const std::string& path) {
    if (path.empty())
        return 1;
    std::string cur;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        cur = path.substr(0, j);
        if (!cur.empty() && cur != "." && cur != "..") {
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
                fprintf(stderr, "kelvax-datagen: cannot create %s: %s\n", cur.c_str(), strerror(errno));
                return 0;
            }
        }
        i = j + 1;
    }
    return 1;
}

// Creates the parent directories first. A zero len passes nothing to fwrite, and success needs
// both a full write and a successful fclose.
int Gen_WriteFile(const std::string& path, const void* data, size_t len) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && !Gen_MakeDirs(path.substr(0, slash)))
        return 0;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "kelvax-datagen: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return 0;
    }
    size_t n = len ? fwrite(data, 1, len, f) : 0;
    int ok = fclose(f) == 0 && n == len;
    if (!ok)
        fprintf(stderr, "kelvax-datagen: short write to %s\n", path.c_str());
    return ok;
}

int Gen_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return Gen_WriteFile(path, bytes.data(), bytes.size());
}

// Drops a leading "./" and adds a slash only when root lacks one, so "out" with
// "./GENERAL/KELVAX.BIT" gives "out/GENERAL/KELVAX.BIT". An empty root returns rel alone.
std::string Gen_Path(const std::string& root, const char* rel) {
    if (rel[0] == '.' && rel[1] == '/')
        rel += 2;
    if (root.empty())
        return rel;
    if (root.back() == '/')
        return root + rel;
    return root + "/" + rel;
}

void Gen_PutU8(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
}

// Low byte first: 0x1234 is written as 34 12, and negatives keep their two's-complement bits, so
// -2 becomes FE FF.
void Gen_PutLE16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Gen_PutLE32(std::vector<uint8_t>& b, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}

// High byte first: 0x1234 is written as 12 34.
void Gen_PutBE16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
}

void Gen_PutBE32(std::vector<uint8_t>& b, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}
