// Input words for menus and racers, and recording and playback of input.
#include "input/input_words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "persist/ghost.h"
#include "input/input.h"
#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "persist/save.h"

// ReadInput and PollAllInputDevices turn key states and pad words into 16-bit input words. Each
// tick, UpdatePerPlayerInput fills one word per racer, taking it from the devices, from the
// time-attack ghost buffer or, in demo mode, from the recording; it masks words during the
// countdown and records them. The recording buffer is split into channels of g_ghostMaxFrames
// words, so SetRecordingCapacity must run before recording or playback, and ResetInputRecording
// rewinds both indices. Input word files are read separately into a heap array that the caller
// receives.
unsigned char g_diKeyboardState[KEYSTATE_TABLE_SIZE];
uint16_t g_p1ButtonState = 0;
uint16_t g_p2ButtonState = 0;
uint16_t g_joySlotState[5];
uint16_t g_combinedInputState = 0;
int g_inputBits = 0;
uint16_t g_perPlayerInput[4];
const uint16_t* g_p1JoystickPtr = nullptr;
const uint16_t* g_p2JoystickPtr = nullptr;
const uint16_t* g_p3JoystickPtr = nullptr;
const uint16_t* g_p4JoystickPtr = nullptr;

uint16_t (*g_racer0WordHook)(uint16_t word) = nullptr;

// Bit set by key-map entry k of either player.
static const uint16_t kKeyEntryBits[10] = {
    INPUT_START, INPUT_LEFT, INPUT_RIGHT, INPUT_UP, INPUT_DOWN,
    INPUT_KEY5, INPUT_KEY6, INPUT_KEY7, INPUT_KEY8, INPUT_KEY9,
};

int InputKeyDown(int code) {
    if (code < 0 || code >= KEYSTATE_TABLE_SIZE)
        return 0;
    // Bit 7 of a key-state byte marks the key as down; codes outside the table read as up.
    return (g_diKeyboardState[code] & 0x80) != 0;
}

uint16_t InputKeyEntryBits(int k) {
    return k >= 0 && k < 10 ? kKeyEntryBits[k] : 0;
}

static uint16_t KeyboardWord(const int32_t* keys) {
    uint16_t w = 0;
    for (int k = 0; k < 10; k++)
        if (InputKeyDown(keys[k]))
            w |= kKeyEntryBits[k];
    return w;
}

static uint16_t AllDeviceWords() {
    // All device words are ORed together, so any keyboard map or pad slot can drive the shared
    // word.
    uint16_t all = g_p1ButtonState | g_p2ButtonState;
    for (int s = 0; s < 5; s++)
        all |= g_joySlotState[s];
    return all;
}

void PollAllInputDevices() {
    g_p1ButtonState = 0;
    g_p2ButtonState = 0;
    // Without the keyboard device, both keyboard words stay zero.
    if (g_diDeviceReady) {
        g_p1ButtonState = KeyboardWord(&g_keyMappingData[0]);
        g_p2ButtonState = KeyboardWord(&g_keyMappingData[10]);
    }
    // The pad poll writes the five slot words in place, and its return is kept in g_initFeatureC.
    g_initFeatureC = platform_poll_gamepads(reinterpret_cast<short*>(g_joySlotState), 5);
}

void ReadInput() {
    platform_poll_events(g_diKeyboardState, KEYSTATE_TABLE_SIZE);
    PollAllInputDevices();
    g_combinedInputState = AllDeviceWords();
    g_inputBits = g_combinedInputState >> 8;
}

uint16_t MirrorInputLR(uint16_t word) {
    // Swaps only when exactly one of the pair is held; with both held, XOR would clear both, so
    // they are kept as they are.
    uint16_t lr = word & (INPUT_LEFT | INPUT_RIGHT);
    if (lr == INPUT_LEFT || lr == INPUT_RIGHT)
        word ^= INPUT_LEFT | INPUT_RIGHT;
    uint16_t lean = word & (INPUT_KEY7 | INPUT_KEY8);
    if (lean == INPUT_KEY7 || lean == INPUT_KEY8)
        word ^= INPUT_KEY7 | INPUT_KEY8;
    return word;
}

uint16_t (*g_netLocalWordHook)(uint16_t word) = nullptr;

uint16_t ReadLocalInput() {
    uint16_t w = AllDeviceWords();
    if (g_mirrorMode)
        w = MirrorInputLR(w);
    if (g_netLocalWordHook)
        w = g_netLocalWordHook(w);
    // With more than 60 countdown ticks left, only INPUT_NET_LOCAL is sent; with 1..60 left, only
    // the bits in INPUT_COUNTDOWN_MASK pass. INPUT_NET_LOCAL is always ORed in last.
    if (g_introCountdown > 60)
        w = INPUT_NET_LOCAL;
    else if (g_introCountdown > 0)
        w &= INPUT_COUNTDOWN_MASK;
    return w | INPUT_NET_LOCAL;
}

void ResetInputRecording() {
    g_ghostWriteIndex = 0;
    g_ghostReadIndex = 0;
}

void SetRecordingCapacity(int viewports) {
    if (viewports < 1)
        viewports = 1;
    if (viewports > 4)
        viewports = 4;
    // Channels share RECORD_BUFFER_WORDS equally, rounded down; the viewport count is clamped to
    // 1..4 first.
    g_ghostMaxFrames = RECORD_BUFFER_WORDS / viewports;
}

// Word index of channel ch at tick t, or -1 when it lies outside the buffer.
static int RecordSlot(int ch, int t) {
    if (ch < 0 || ch > 3 || t < 0 || g_ghostMaxFrames <= 0)
        return -1;
    // Channel ch starts at word ch*g_ghostMaxFrames. Only the buffer end is checked here, so
    // callers keep t below g_ghostMaxFrames to stay in their own channel.
    long idx = static_cast<long>(ch) * g_ghostMaxFrames + t;
    if (idx >= RECORD_BUFFER_WORDS)
        return -1;
    return static_cast<int>(idx);
}

uint16_t RecordedWord(int ch, int t) {
    int i = RecordSlot(ch, t);
    return i < 0 ? 0 : g_taGhostSource[i];
}

void WriteRecordingEndMark() {
    // The mark goes into channel 0 only, which is the channel playback checks to stop.
    if (g_ghostWriteIndex >= 0 && g_ghostWriteIndex < g_ghostMaxFrames &&
        g_ghostWriteIndex < RECORD_BUFFER_WORDS)
        g_taGhostSource[g_ghostWriteIndex] = INPUT_END_MARK;
}

static const uint16_t* AssignedSource(int racer) {
    switch (racer) {
    case 0: return g_p1JoystickPtr;
    case 1: return g_p2JoystickPtr;
    case 2: return g_p3JoystickPtr;
    case 3: return g_p4JoystickPtr;
    default: return nullptr;
    }
}

static uint16_t SourceWord(int racer) {
    const uint16_t* src = AssignedSource(racer);
    return src ? *src : 0;
}

// Racer words in use this race beyond word 0 (multiplayer only).
static int RacerWordsInUse() {
    if (g_raceType != RACE_MULTIPLAYER)
        return 1;
    int n = g_numPlayers;
    if (n < 1)
        n = 1;
    return n > 4 ? 4 : n;
}

// Demo or replay: racer words come from the recording; a channel-0 end mark ends playback.
static void PlayBackRecording(uint16_t all) {
    int c = g_introCountdown;
    // Playback advances only with 60 or fewer countdown ticks left, outside the post-race camera,
    // and until the read index reaches the channel length.
    if (c <= 60 && g_ghostReadIndex < g_ghostMaxFrames && g_postRaceCameraMode == 0) {
        uint16_t w0 = RecordedWord(0, g_ghostReadIndex);
        if (w0 == INPUT_END_MARK) {
            // Moving the index to the channel length stops playback until ResetInputRecording.
            g_ghostReadIndex = g_ghostMaxFrames;
        } else {
            int n = RacerWordsInUse();
            uint16_t played = 0;
            for (int k = 0; k < n; k++) {
                uint16_t w = RecordedWord(k, g_ghostReadIndex);
                if (w == INPUT_END_MARK)
                    w = 0;
                // START comes live from the assigned source, never from the recording (recorded
                // words have it cleared), so a player can still press it during a demo.
                w |= SourceWord(k) & INPUT_START;
                g_perPlayerInput[k] = w;
                played |= w;
            }
            g_combinedInputState = played;
            g_ghostReadIndex++;
        }
    }
    // START from any device is added even on ticks when no recorded word is played.
    g_combinedInputState |= all & INPUT_START;
}

static void RecordRacerWords() {
    if (g_isPaused || g_introCountdown > 60 || g_postRaceCameraMode != 0)
        return;
    if (g_ghostWriteIndex < 0 || g_ghostWriteIndex >= g_ghostMaxFrames)
        return;
    int n = RacerWordsInUse();
    // Never records more channels than viewports, because SetRecordingCapacity sized each channel
    // by the viewport count.
    if (n > g_numViewports)
        n = g_numViewports < 1 ? 1 : g_numViewports;
    for (int k = 0; k < n; k++) {
        int i = RecordSlot(k, g_ghostWriteIndex);
        if (i >= 0)
            g_taGhostSource[i] = g_perPlayerInput[k] & static_cast<uint16_t>(~INPUT_START);
    }
    g_ghostWriteIndex++;
}

void UpdatePerPlayerInput() {
    int c = g_introCountdown;
    // Clearing first leaves every racer not filled below at 0.
    memset(g_perPlayerInput, 0, sizeof(g_perPlayerInput));
    PollAllInputDevices();
    uint16_t all = AllDeviceWords();

    if (g_demoMode != DEMO_NONE) {
        PlayBackRecording(all);
        return;
    }

    if (c <= 60) {
        // With one viewport, racer 0 takes every device's word; with split screen, each racer
        // takes only its assigned source.
        uint16_t w0 = g_numViewports == 1 ? all : SourceWord(0);
        g_perPlayerInput[0] = g_mirrorMode ? MirrorInputLR(w0) : w0;
        if (g_raceType == RACE_MULTIPLAYER) {
            int n = RacerWordsInUse();
            for (int k = 1; k < n; k++) {
                uint16_t w = SourceWord(k);
                g_perPlayerInput[k] = g_mirrorMode ? MirrorInputLR(w) : w;
            }
        } else if (g_raceType == RACE_TIMEATTACK && g_ghostToggle == 1 &&
                   g_raceSubMode <= SUBMODE_REVERSE && g_ghostDataExists && !g_isPaused) {
            // The ghost read is bounded by both its frame count and the buffer size. An end mark
            // becomes 0 and jumps the index to the end, so later ticks leave racer 1 at 0.
            int total = g_ghostTotalFrames < GHOST_MAX_WORDS ? g_ghostTotalFrames : GHOST_MAX_WORDS;
            if (g_ghostReadIndex >= 0 && g_ghostReadIndex < total) {
                uint16_t w = g_taGhostBuffer[g_ghostReadIndex++];
                if (w == INPUT_END_MARK) {
                    w = 0;
                    g_ghostReadIndex = total;
                }
                g_perPlayerInput[1] = w;
            }
        }
    }

    // Applied after every source, so ghost and multiplayer words are masked during the countdown
    // too.
    if (c > 0)
        for (int k = 0; k < 4; k++)
            g_perPlayerInput[k] &= INPUT_COUNTDOWN_MASK;
    // The hook sees the mirrored, masked word, and its result is what gets recorded and combined.
    if (g_racer0WordHook)
        g_perPlayerInput[0] = g_racer0WordHook(g_perPlayerInput[0]);

    RecordRacerWords();

    g_combinedInputState = g_perPlayerInput[0];
    // In time attack, racer 1 is the ghost, so its word stays out of the combined state.
    if (g_raceType != RACE_TIMEATTACK)
        g_combinedInputState |= g_perPlayerInput[1] | g_perPlayerInput[2] | g_perPlayerInput[3];
}

int LoadInputWordFile(const char* path, long cap, InputWordFile* out) {
    out->words = nullptr;
    out->count = 0;
    if (cap < 0)
        cap = 0;
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    // At least one element is allocated, so words is non-null after a successful open even when
    // cap is 0.
    out->words = static_cast<uint16_t*>(calloc(static_cast<size_t>(cap > 0 ? cap : 1), sizeof(uint16_t)));
    if (!out->words) {
        fclose(f);
        return 0;
    }
    std::vector<uint8_t> bytes;
    // At most cap words' worth of bytes is read; a lone trailing byte sets the reader's error and
    // is dropped.
    ReadOpenFileCapped(f, bytes, static_cast<size_t>(cap) * 2);
    int ok = !ferror(f);
    fclose(f);
    ByteReader r;
    BR_Init(&r, bytes.data(), bytes.size());
    while (out->count < cap) {
        unsigned w = BR_U16LE(&r);
        if (r.error)
            break;
        out->words[out->count++] = static_cast<uint16_t>(w);
    }
    // Only a read error makes this 0; a short file returns 1 with count set to the whole words it
    // held.
    return ok;
}

uint16_t InputFileWord(const InputWordFile* in, long tick) {
    // Ticks outside 0..count-1 read as 0.
    return tick >= 0 && tick < in->count ? in->words[tick] : 0;
}
