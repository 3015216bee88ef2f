// The generated data set for a benchmark: written once into a fresh temporary directory,
// which becomes the working directory, as the data directory is for the game. The directory
// is removed when the benchmark ends.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tools/datagen/datagen.h"

static char s_benchDataDir[64];

static inline int RemoveBenchEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

static inline void RemoveBenchDataSet() {
    if (s_benchDataDir[0])
        nftw(s_benchDataDir, RemoveBenchEntry, 16, FTW_DEPTH | FTW_PHYS);
}

static inline bool EnterGeneratedDataSet() {
    strcpy(s_benchDataDir, "/tmp/kelvax-bench-XXXXXX");
    if (!mkdtemp(s_benchDataDir)) {
        s_benchDataDir[0] = 0;
        return false;
    }
    atexit(RemoveBenchDataSet);
    return Gen_WriteDataSet(s_benchDataDir) && chdir(s_benchDataDir) == 0;
}
