// The data set's directory tree and the probe file.
#include "gen_layout.h"

#include <string>

#include "gen_fs.h"

#ifndef KELVAX_VERSION
// Fallback version text for the marker when the build defines none.
#define KELVAX_VERSION "0.0.0"
#endif

static const char* const kTrackDirs[] = {"ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};

static const char* const kDataDirs[] = {
    "GENERAL", "BIN/EXTRAS", "AI", "BIN/OBJECTS", "BIN/TITLES", "BIN/OPTION", "BIN/RESULT",
    "BIN/CREDITS", "BIN/EMAP", "BIN/DEMOS", "MUSIC", "SOUND/SFX",
    // Written by the game: replay logs and save slots (the game creates no directories).
    "DEMOS", "SAVE",
};

// Any failed step returns 0 at once and leaves whatever was already made. Each track name gets
// PARALLAX and SNOW folders, plus a ghost folder under both NORMAL and REVERSE.
int Gen_WriteLayout(const std::string& root) {
    if (!Gen_MakeDirs(root))
        return 0;
    for (const char* d : kDataDirs)
        if (!Gen_MakeDirs(root + "/" + d))
            return 0;
    for (const char* t : kTrackDirs) {
        if (!Gen_MakeDirs(root + "/" + t + "/PARALLAX") || !Gen_MakeDirs(root + "/" + t + "/SNOW"))
            return 0;
        for (const char* mode : {"NORMAL", "REVERSE"})
            if (!Gen_MakeDirs(root + "/GHOST/" + mode + "/" + t))
                return 0;
    }
    static const char probe[] = "KELVAX DATA SET\n";
    // sizeof - 1 leaves the string's terminating zero out of the file.
    if (!Gen_WriteFile(Gen_Path(root, "./GENERAL/KELVAX.BIT"), probe, sizeof(probe) - 1))
        return 0;
    std::string marker = std::string("kelvax-datagen ") + KELVAX_VERSION + "\n";
    // The marker holds a single line naming the generator and its version.
    return Gen_WriteFile(root + "/" + GEN_MARKER_FILE, marker.data(), marker.size());
}
