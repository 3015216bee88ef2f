// The user options and their settings file "KELVAX.INF".
#include "persist/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "persist/atomic_file.h"
#include "persist/word_file.h"

int g_ghostToggle = 1;
int g_guideToggle = 1;
int g_minimapConfig = 1;

int g_vocalsEnabled = 1;
int g_optSfxVolume = 4;
int g_optMusicVolume = 8;
int g_musicEnabled = 1;
int g_resolutionLevel = 4;
int g_splitScreenMode = 1;
int g_configLapCount;
int g_catchUpToggle = 1;

int g_optResLow = 0x014000F0;
int g_optResHigh = 0x028001E0;
int g_optItem23Value = 0;
int g_optItem29Value = 1;
int g_renderQuality = 1;
int g_softDoubleBuf = 0;
int g_emeraldRenderFlag = 1;
int g_stereoEnabled = 1;
int32_t g_optCfgRomData[8];

// Words the file keeps for no reader.
static int s_reservedWord10 = 16;
static int s_reservedWord14 = 0;
static int s_reservedWord18 = 2;

static const uint8_t s_cfgRomDataDefault[32] = {
    0x08, 0x49, 0xAE, 0x08, 0x41, 0xAE, 0x28, 0x28, 0x96, 0xF7, 0xFF, 0xF7, 0x8E, 0xFF, 0xF7, 0x71,
    0xFF, 0xF7, 0x59, 0xFF, 0xF7, 0x49, 0xFF, 0xF7, 0xF7, 0xF7, 0xF7, 0x39, 0xFF, 0xFF, 0xFF, 0xFF,
};

/*
 * "KELVAX.INF": exactly 160 bytes, forty little-endian int32 words.
 *   0 difficulty 0-2          1 ghost 0-1            2 weather 0-3       3 catch-up 0-1
 *   4 guide 0-1               5 course map 0-1       6 split layout 0-1  7 low resolution
 *   8 screen size at save     9 options entry 23    10 reserved         11 options entry 29
 *  12 render quality         13 soft double buffer  14 reserved         15 detail level 0-4
 *  16 display size 0-4       17 emerald flag 0-1    18 reserved         19 double width
 *  20 stereo 0-1             21 vocals 0-1          22 effects volume 0-8
 *  23 music volume (any value, clamped to 0-8; music is on when it is above 0)
 *  24-31 a 32-byte block kept as it is             32-39 written 0, ignored on reading
 * A file of any other size, or with a word outside the range given above, is damaged: the
 * defaults stay and the next save rewrites the file. Words without a range are taken as
 * they are; start-up forces the double-width flag to 0 whatever the file holds.
 */
#define SETTINGS_WORDS 40
#define ANY_LO INT_MIN
#define ANY_HI INT_MAX

struct SettingWord {
    int* value;
    int def;
    int lo, hi;
};

static const SettingWord s_words[24] = {
    {&g_difficultyConfig, 1, 0, 2},
    {&g_ghostToggle, 1, 0, 1},
    {&g_weatherConfig, 0, 0, 3},
    {&g_catchUpToggle, 1, 0, 1},
    {&g_guideToggle, 1, 0, 1},
    {&g_minimapConfig, 1, 0, 1},
    {&g_splitScreenMode, 1, 0, 1},
    {&g_optResLow, 0x014000F0, ANY_LO, ANY_HI},
    {&g_optResHigh, 0x028001E0, ANY_LO, ANY_HI},
    {&g_optItem23Value, 0, ANY_LO, ANY_HI},
    {&s_reservedWord10, 16, ANY_LO, ANY_HI},
    {&g_optItem29Value, 1, ANY_LO, ANY_HI},
    {&g_renderQuality, 1, ANY_LO, ANY_HI},
    {&g_softDoubleBuf, 0, ANY_LO, ANY_HI},
    {&s_reservedWord14, 0, ANY_LO, ANY_HI},
    {&g_qualityLevel, 2, 0, 4},
    {&g_resolutionLevel, 4, 0, 4},
    {&g_emeraldRenderFlag, 1, 0, 1},
    {&s_reservedWord18, 2, ANY_LO, ANY_HI},
    {&g_doubleWidthFlag, 0, ANY_LO, ANY_HI},
    {&g_stereoEnabled, 1, 0, 1},
    {&g_vocalsEnabled, 1, 0, 1},
    {&g_optSfxVolume, 4, 0, 8},
    {&g_optMusicVolume, 8, ANY_LO, ANY_HI},
};

void InitInputMappings() {
    for (const SettingWord& w : s_words)
        *w.value = w.def;
    g_musicEnabled = 1;
    for (int i = 0; i < 8; i++)
        g_optCfgRomData[i] = static_cast<int32_t>(BR_PeekU32LE(s_cfgRomDataDefault + 4 * i));
}

int DecodeGameSettings(const uint8_t* data, size_t len, char* why, size_t whySize) {
    int32_t words[SETTINGS_WORDS];
    if (!DecodeWords(data, len, words, SETTINGS_WORDS, why, whySize))
        return 0;
    for (int i = 0; i < 24; i++) {
        if (words[i] < s_words[i].lo || words[i] > s_words[i].hi) {
            snprintf(why, whySize, "holds %d in word %d, outside %d..%d", words[i], i, s_words[i].lo, s_words[i].hi);
            return 0;
        }
    }
    for (int i = 0; i < 24; i++)
        *s_words[i].value = words[i];
    g_optMusicVolume = words[23] < 0 ? 0 : (words[23] > 8 ? 8 : words[23]);
    g_musicEnabled = g_optMusicVolume > 0;
    memcpy(g_optCfgRomData, words + 24, sizeof(g_optCfgRomData));
    return 1;
}

int LoadGameSettings() {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(SETTINGS_FILE, bytes, SETTINGS_BYTES))
        return 0;
    char why[96];
    if (!DecodeGameSettings(bytes.data(), bytes.size(), why, sizeof(why))) {
        DebugLog("%s %s: using the default settings (the next save rewrites it)\n", SETTINGS_FILE, why);
        return 0;
    }
    return 1;
}

void EncodeGameSettings(uint8_t out[SETTINGS_BYTES]) {
    int32_t words[SETTINGS_WORDS] = {};
    for (int i = 0; i < 24; i++)
        words[i] = *s_words[i].value;
    memcpy(words + 24, g_optCfgRomData, sizeof(g_optCfgRomData));
    EncodeWords(words, SETTINGS_WORDS, out);
}

static int s_cannotSaveTold = 0;

void ReportCannotSave(int err) {
    if (s_cannotSaveTold)
        return;
    s_cannotSaveTold = 1;
    fprintf(stderr, "Settings and progress cannot be saved in this data directory (%s); the game goes on without "
                    "saving.\n",
            strerror(err));
}

int SaveGameSettings() {
    // Before a window exists the size is unknown: the stored one stays.
    if (g_screenWidth > 0 && g_screenHeight > 0)
        g_optResHigh = static_cast<int>(static_cast<uint32_t>(g_screenWidth) << 16 | (g_screenHeight & 0xFFFF));
    uint8_t bytes[SETTINGS_BYTES];
    EncodeGameSettings(bytes);
    if (WriteFileAtomic(SETTINGS_FILE, bytes, sizeof(bytes)))
        return 1;
    ReportCannotSave(errno);
    return 0;
}

int CheckSaveDirectory() {
    // An unnamed file leaves nothing behind, even when the game is killed right here.
    int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        char name[] = "KELVAX.INF.probe.XXXXXX";
        fd = mkstemp(name);
        if (fd >= 0)
            unlink(name);
    }
    if (fd < 0) {
        ReportCannotSave(errno);
        return 0;
    }
    close(fd);
    return 1;
}
