// Fuzz target: the settings file KELVAX.INF read over the defaults as start-up reads it, then
// a race with the options it gave (drawn now and then, so the renderers read them too), and
// the file written back as the options screen and the shutdown write it.
#include "fuzz_support.h"

#include "core/kelvax_globals.h"
#include "persist/save.h"

namespace {

int Fields(const uint8_t*, size_t size, FuzzField* out, int max) {
    return FuzzFixedFields(out, max, size, 0, SETTINGS_BYTES / 4, 4, 4, 0);
}

// The files the game writes: its defaults, and options set to the other ends of their ranges.
void Seeds(FuzzSeedSink* sink) {
    uint8_t image[SETTINGS_BYTES];
    InitInputMappings();
    EncodeGameSettings(image);
    FuzzSeedBytes(sink, "seed-defaults", std::vector<uint8_t>(image, image + sizeof(image)));
    g_difficultyConfig = 2;
    g_ghostToggle = 0;
    g_weatherConfig = 3;
    g_catchUpToggle = 0;
    g_guideToggle = 0;
    g_minimapConfig = 0;
    g_splitScreenMode = 0;
    g_qualityLevel = 0;
    g_resolutionLevel = 0;
    g_emeraldRenderFlag = 0;
    g_stereoEnabled = 0;
    g_vocalsEnabled = 0;
    g_optSfxVolume = 8;
    g_optMusicVolume = 0;
    EncodeGameSettings(image);
    FuzzSeedBytes(sink, "seed-changed", std::vector<uint8_t>(image, image + sizeof(image)));
    InitInputMappings();
}

const int kStores[] = {SETTINGS_BYTES / 4, 8, 0};

}  // namespace

KELVAX_FUZZ_TARGET(settings, Seeds, Fields, kStores, 4096);

int FuzzOneInput(const uint8_t* data, size_t size) {
    FuzzPutFile(SETTINGS_FILE, data, size);
    InitInputMappings();
    LoadGameSettings();
    g_doubleWidthFlag = 0;
    FuzzBeginLevel();
    FuzzStartRace(0);
    FuzzRunTicks(60, 20);
    SaveGameSettings();
    InitInputMappings();
    return 0;
}
