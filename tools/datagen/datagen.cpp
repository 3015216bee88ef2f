// The data set generator: each format has its own writer module; this calls them in turn.
#include "datagen.h"

#include "audio/gen_audio.h"
#include "chars/gen_chars.h"
#include "demos/gen_demos.h"
#include "gen_layout.h"
#include "raw/gen_raw.h"
#include "tracks/gen_tracks.h"

int Gen_WriteDataSet(const std::string& root) {
    if (!Gen_WriteLayout(root))
        return 0;
    if (!Gen_WriteRawPictures(root))
        return 0;
    if (!Gen_WriteCharacters(root))
        return 0;
    if (!Gen_WriteTracks(root))
        return 0;
    if (!Gen_WriteAudio(root))
        return 0;
    // Last: the demos are races of the engine on everything written above.
    if (!Gen_WriteDemos(root))
        return 0;
    return 1;
}
