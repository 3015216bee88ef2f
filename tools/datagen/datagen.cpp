// The data set generator: each format has its own writer module; this calls them in turn.
#include "datagen.h"

#include "gen_audio.h"
#include "gen_layout.h"

int Gen_WriteDataSet(const std::string& root) {
    if (!Gen_WriteLayout(root))
        return 0;
    if (!Gen_WriteAudio(root))
        return 0;
    return 1;
}
