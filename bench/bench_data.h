// The generated data set for a benchmark: written once into a fresh temporary directory,
// which becomes the working directory, as the data directory is for the game.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "../tools/datagen/datagen.h"

static inline bool EnterGeneratedDataSet() {
    char dir[] = "/tmp/kelvax-bench-XXXXXX";
    return mkdtemp(dir) && Gen_WriteDataSet(dir) && chdir(dir) == 0;
}
