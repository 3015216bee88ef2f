// Character animation streams and per-racer animation state.
//
// Animation frame file: int32 header (ignored), then 24-byte records (six int32: offset
// x, y, z, angles a3, a4, a5) until a record cannot be read whole. A character's files are
// appended in order; a frame is limbCount consecutive records.
#include "anim/animation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "anim/model_load.h"
#include "core/util.h"

// Per-character stream tables, indexed by character id 0..9. InitAnimData fills them from
// s_mainAnimTable. StreamOf and SyncFromPublished read through them, so a null entry disables
// animation for that character.
const CharAnimTable* g_charAnimTables[10];
// Each racer slot's current position in its code stream. Publish writes it, and other modules may
// overwrite it. SyncFromPublished takes such a write back into s_animPos on the next tick.
const int16_t* g_animDataPtrs[ANIM_RACER_SLOTS];
// One flat store for every character's records. A character owns animFrameCount consecutive rows
// starting at animFrameBase in g_modelMeta.
int32_t g_animFrameData[ANIM_FRAME_CAP][ANIM_FRAME_RECORD_INTS];
// Rows of g_animFrameData in use. LoadCharacterAnimations resets it to 0, and DecodeAnimation
// raises it one per record stored.
int g_animFrameTotal = 0;

// Per character {w, h, d} for BuildFootShadowCorners. The shadow quad spans d-w..d+w along the
// facing axis and -h..h across it; mode 1 negates d.
const int g_charBBoxDims[10][3] = {
    {10, 16, 11}, {8, 13, -9}, {12, 18, 11}, {8, 12, 32}, {8, 12, 0},
    {8, 12, 0},   {8, 12, 0},  {8, 12, 0},   {8, 20, -21}, {10, 16, 11},
};

// ---------------------------------------------------------------------------
// Frame files

#define ANIM_FILE_MAX (4 * 1024 * 1024)

// Appends the frames of one file; problem gets the first thing found wrong ("" when none).
static int DecodeAnimation(const uint8_t* data, size_t len, int charId, char* problem, size_t problemSize) {
    // Cleared first so the caller sees an empty message when nothing is wrong; an out-of-range
    // charId also returns 0 with an empty message.
    problem[0] = 0;
    if (charId < 0 || charId >= CHAR_MODEL_COUNT)
        return 0;
    if (len < 4) {
        snprintf(problem, problemSize, "%d bytes, shorter than its 4-byte header; no frames", (int)len);
        return 0;
    }
    ModelMeta& m = g_modelMeta[charId];
    // Worked example: len 86 gives (86-4)/24 = 3 whole records and 10 spare bytes, so a message is
    // set and the three records are still stored.
    const size_t recordBytes = ANIM_FRAME_RECORD_INTS * 4;
    size_t records = (len - 4) / recordBytes;
    if ((len - 4) % recordBytes != 0)
        snprintf(problem, problemSize, "ends inside record %d; that part is ignored", (int)records);
    int added = 0;
    for (size_t i = 0; i < records; i++) {
        // Once the shared store is full, this file's remaining records and every later file are
        // dropped, and the message is replaced by the dropped count.
        if (g_animFrameTotal >= ANIM_FRAME_CAP) {
            snprintf(problem, problemSize, "the frame store is full; %d records dropped", (int)(records - i));
            break;
        }
        const uint8_t* p = data + 4 + i * recordBytes;
        for (int k = 0; k < ANIM_FRAME_RECORD_INTS; k++)
            g_animFrameData[g_animFrameTotal][k] = BR_PeekS32LE(p + k * 4);
        g_animFrameTotal++;
        // The character's count grows in step with the global total. This keeps its rows
        // contiguous only while its files load back to back after LoadCharAnims set animFrameBase.
        m.animFrameCount++;
        added++;
    }
    return added;
}

// Decodes a file already in memory and hands the resulting message, possibly empty, to
// LogCharacterFileProblem with the character id.
int LoadAnimationImage(const uint8_t* data, size_t len, int charId, const char* name) {
    char problem[128];
    int added = DecodeAnimation(data, len, charId, problem, sizeof(problem));
    LogCharacterFileProblem(name, "animation", charId, problem);
    return added;
}

// Reads at most ANIM_FILE_MAX bytes. A missing file adds no frames and leaves the character's
// earlier files in place.
int LoadAnimationData(const char* filename, int charId) {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(filename, bytes, ANIM_FILE_MAX)) {
        LogBadFile(filename, "missing or unreadable; its frames are left out");
        return 0;
    }
    // An over-long buffer is cut to the cap and decoded. This path reports through LogBadFile
    // only, so DecodeAnimation's own message is not logged.
    if (bytes.size() > ANIM_FILE_MAX) {
        char problem[128];
        bytes.resize(ANIM_FILE_MAX);
        int added = DecodeAnimation(bytes.data(), bytes.size(), charId, problem, sizeof(problem));
        LogBadFile(filename, "longer than %d bytes; only those are read", ANIM_FILE_MAX);
        return added;
    }
    return LoadAnimationImage(bytes.data(), bytes.size(), charId, filename);
}

// Must run once per character, with all of its files in one call. Setting the base to the current
// total and zeroing the count first is what makes GetAnimFrameRecord's base+index arithmetic
// valid.
void LoadCharAnims(int charId, const char* const* files, int count) {
    if (charId < 0 || charId >= CHAR_MODEL_COUNT)
        return;
    g_modelMeta[charId].animFrameBase = g_animFrameTotal;
    g_modelMeta[charId].animFrameCount = 0;
    for (int i = 0; i < count; i++)
        LoadAnimationData(files[i], charId);
}

// Rebuilds the whole store from scratch. Each character gets up to 16 files named prefix +
// "AN1.BIN", "AN2.BIN" and so on. A larger animFileCount is cut to 16, because paths and list hold
// 16 entries.
void LoadCharacterAnimations() {
    g_animFrameTotal = 0;
    char paths[16][160];
    const char* list[16];
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        const CharFileNames* n = GetCharFileNames(c);
        int count = n->animFileCount < 16 ? n->animFileCount : 16;
        for (int k = 0; k < count; k++) {
            char file[32];
            snprintf(file, sizeof(file), "%sAN%d.BIN", n->animPrefix, k + 1);
            CharFilePath(paths[k], sizeof(paths[k]), c, file);
            list[k] = paths[k];
        }
        LoadCharAnims(c, list, count);
    }
    DebugLog("LoadCharacterAnimations: %d entries in anim array\n", g_animFrameTotal);
}

// Record index is limbCount*frame + limb. For example, limbCount 15, frame 2 and limb 3 give 33.
// That must be below the character's animFrameCount, and base+33 must lie within the stored total.
// Anything else gives null rather than a row of six ints.
const int32_t* GetAnimFrameRecord(int charId, int frame, int limb) {
    if (charId < 0 || charId >= CHAR_MODEL_COUNT || frame < 0 || limb < 0)
        return nullptr;
    const ModelMeta& m = g_modelMeta[charId];
    if (limb >= m.limbCount)
        return nullptr;
    long long rec = (long long)m.limbCount * frame + limb;
    if (rec >= m.animFrameCount)
        return nullptr;
    long long idx = m.animFrameBase + rec;
    if (idx < 0 || idx >= g_animFrameTotal)
        return nullptr;
    return g_animFrameData[idx];
}

// ---------------------------------------------------------------------------
// Stream table (built with the generated character art: every character has frames
// 1..CHAR_ANIM_FRAMES laid out in the same groups)

#define RUN_STREAM 1, 2, 3, 4100, 5, 6, 7, 8, 9, 8202, 11, 12, -1, 13
// Stream code format. A positive code is a frame number in its low 12 bits, and any higher bits
// carry a step code: 4100 is frame 4 with step 1, 8202 is frame 10 with step 2. -1 followed by l
// jumps back to index idx-(l-1), so here -1 at index 12 with l 13 loops to index 0. -2 followed by
// l ends the stream.
static const int16_t s_run[] = {RUN_STREAM};
static const int16_t s_jumpBall[] = {13, 14, 15, 16, -1, 5};
// -1 at index 2 with l 2 jumps back to index 1, so the stand stream holds on frame 18 after
// showing 17 once.
static const int16_t s_stand[] = {17, 18, -1, 2};
static const int16_t s_leanRight[] = {19, 20, 21, 22, 23, -1, 2};
static const int16_t s_leanLeft[] = {24, 25, 26, 27, 28, -1, 2};
static const int16_t s_runBack[] = {29, 30, 4127, 32, 33, 8226, -1, 7};
static const int16_t s_win[] = {35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, -1, 5};
static const int16_t s_lose[] = {47, 48, 49, 50, 51, 52, -1, 2};
// -2 at index 5 with l 2 points at index 4, so this stream ends holding frame 19.
static const int16_t s_leanRightRel[] = {23, 22, 21, 20, 19, -2, 2};
static const int16_t s_leanLeftRel[] = {28, 27, 26, 25, 24, -2, 2};
static const int16_t s_charge5[] = {53, 54, 55, 56, 57, -1, 2};
static const int16_t s_release5[] = {57, 56, 55, 54, 53, -2, 2};
static const int16_t s_charge6[] = {53, 54, 55, 56, 57, 58, -1, 2};
static const int16_t s_release6[] = {58, 57, 56, 55, 54, 53, -2, 2};
static const int16_t s_sprint[] = {65, 66, 67, 4164, 69, 70, 71, 72, 73, 8266, 75, 76, -1, 13};
static const int16_t s_ability[] = {77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, -1, 13};
static const int16_t s_skid[] = {99, -1, 2};
// -1 at index 6 with l 3 jumps back to index 4, so after the full fall the stream loops over
// frames 93 and 94 only.
static const int16_t s_fall[] = {89, 90, 91, 92, 93, 94, -1, 3};
static const int16_t s_sprung[] = {95, 96, 97, 98, -1, 2};
// A ping-pong idle: 22 codes out and back, with -1 and 23 returning to index 0.
static const int16_t s_idle[] = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                                 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, -1, 23};
// The hammer: wind-up 10 and its reverse 13, swing 11 and its reverse 12.
static const int16_t s_hammerWind[] = {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, -1, 2};
static const int16_t s_hammerUnwind[] = {64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, -2, 2};
static const int16_t s_hammerSwing[] = {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77,
                                        78, 79, 80, -1, 2};
static const int16_t s_hammerBack[] = {80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68,
                                       67, 66, 65, -2, 2};

// Builds an AnimStream whose length counts every int16, including marks and their lengths.
#define S(a) {a, (int)(sizeof(a) / sizeof(a[0]))}
#define COMMON_0_9 S(s_run), S(s_jumpBall), S(s_stand), S(s_leanRight), S(s_leanLeft), \
    S(s_runBack), S(s_win), S(s_lose), S(s_leanRightRel), S(s_leanLeftRel)
#define COMMON_12_17 S(s_sprint), S(s_ability), S(s_skid), S(s_fall), S(s_sprung), S(s_idle)

// Stream ids 0-9 are the shared set, 10 and 11 are charge and release, and 12-17 are sprint,
// ability, skid, fall, sprung and idle.
static const CharAnimTable s_animDefault = {
    {COMMON_0_9, S(s_charge5), S(s_release5), COMMON_12_17}, ANIM_ID_COUNT};
static const CharAnimTable s_animBrakka = {
    {COMMON_0_9, S(s_charge6), S(s_release6), COMMON_12_17}, ANIM_ID_COUNT};
// This table has no sprint or ability streams. Ids 10-13 hold the hammer streams, and skid, fall,
// sprung and idle sit at 14-17.
static const CharAnimTable s_animOska = {
    {COMMON_0_9, S(s_hammerWind), S(s_hammerSwing), S(s_hammerBack), S(s_hammerUnwind),
     S(s_skid), S(s_fall), S(s_sprung), S(s_idle)},
    ANIM_ID_COUNT};
#undef S

// Character 2 uses the six-frame charge and release, and character 3 the hammer set; all others
// share the default table.
static const CharAnimTable* const s_mainAnimTable[10] = {
    &s_animDefault, &s_animDefault, &s_animBrakka, &s_animOska, &s_animDefault,
    &s_animDefault, &s_animDefault, &s_animDefault, &s_animDefault, &s_animDefault,
};

// Only pointers are reset here. A stale s_animPos entry is dropped on the next SyncFromPublished,
// because its published pointer is now null.
void InitAnimData() {
    for (int c = 0; c < 10; c++)
        g_charAnimTables[c] = s_mainAnimTable[c];
    for (int i = 0; i < ANIM_RACER_SLOTS; i++)
        g_animDataPtrs[i] = nullptr;
}

// Highest frame number (low 12 bits) any stream of the character uses, stepping over each mark and
// the length after it. For the default table this is 116, from s_idle. FramesOf can be compared
// against it.
int GetCharAnimFrameUse(int charId) {
    if (charId < 0 || charId >= 10)
        return 0;
    const CharAnimTable* t = s_mainAnimTable[charId];
    int most = 0;
    for (int a = 0; a < ANIM_ID_COUNT; a++) {
        const AnimStream& s = t->streams[a];
        for (int i = 0; i < s.len; i++) {
            int c = s.codes[i];
            if (c == -1 || c == -2) {
                i++;
                continue;
            }
            if (c > 0 && (c & 0xFFF) > most)
                most = c & 0xFFF;
        }
    }
    return most;
}

// ---------------------------------------------------------------------------
// Per-racer stream position

namespace {
struct AnimPos {
    const int16_t* codes;
    int len;
    // Can equal len after the last code is read. Publish then points at the last code.
    int pos;        // next code to read
    int lastCode;   // raw code of the frame shown (footstep bits kept), 0 none
};
}  // namespace

// The module's own copy of each slot's stream, length and position. g_animDataPtrs only exposes a
// single pointer.
static AnimPos s_animPos[ANIM_RACER_SLOTS];

// Clamps pos to 0..len and publishes the code at pos, or the last code when pos == len. An empty
// stream publishes null.
static void Publish(int i) {
    AnimPos& s = s_animPos[i];
    if (!s.codes || s.len <= 0) {
        s.codes = nullptr;
        g_animDataPtrs[i] = nullptr;
        return;
    }
    if (s.pos < 0)
        s.pos = 0;
    if (s.pos > s.len)
        s.pos = s.len;
    g_animDataPtrs[i] = s.codes + (s.pos < s.len ? s.pos : s.len - 1);
}

// Returns the requested stream, or the next id's stream when the requested one is empty; null when
// both are empty or any index is out of range.
static const AnimStream* StreamOf(int charId, int animId) {
    if (charId < 0 || charId >= 10 || !g_charAnimTables[charId])
        return nullptr;
    if (animId < 0 || animId >= ANIM_ID_COUNT)
        return nullptr;
    const CharAnimTable* t = g_charAnimTables[charId];
    const AnimStream* s = &t->streams[animId];
    if ((!s->codes || s->len <= 0) && animId + 1 < ANIM_ID_COUNT)
        s = &t->streams[animId + 1];
    if (!s->codes || s->len <= 0)
        return nullptr;
    return s;
}

// Takes over a pointer another module wrote (cleared, or set to a stream of the character).
static void SyncFromPublished(int i, int charId) {
    AnimPos& s = s_animPos[i];
    const int16_t* p = g_animDataPtrs[i];
    if (!p) {
        s.codes = nullptr;
        return;
    }
    // Adopts the published position only when it differs from what Publish would have written.
    // Without this check, a slot at pos == len (published as len-1) would be pulled back one code
    // every tick.
    if (s.codes && p >= s.codes && p < s.codes + s.len) {
        if (p != s.codes + (s.pos < s.len ? s.pos : s.len - 1))
            s.pos = (int)(p - s.codes);
        return;
    }
    // A pointer into another stream is matched against all of the character's streams. If none
    // contains it, codes stays null, and TickAnimState restarts the current id.
    s.codes = nullptr;
    if (charId < 0 || charId >= 10 || !g_charAnimTables[charId])
        return;
    for (int a = 0; a < ANIM_ID_COUNT; a++) {
        const AnimStream& st = g_charAnimTables[charId]->streams[a];
        if (st.codes && st.len > 0 && p >= st.codes && p < st.codes + st.len) {
            s.codes = st.codes;
            s.len = st.len;
            s.pos = (int)(p - st.codes);
            return;
        }
    }
}

// Restarts from the first code and clears lastCode. An unknown id or empty stream leaves the slot
// null and publishes null.
void SetAnimStream(int playerIndex, int charId, int animId) {
    if (playerIndex < 0 || playerIndex >= ANIM_RACER_SLOTS)
        return;
    AnimPos& s = s_animPos[playerIndex];
    const AnimStream* st = StreamOf(charId, animId);
    s.codes = st ? st->codes : nullptr;
    s.len = st ? st->len : 0;
    s.pos = 0;
    s.lastCode = 0;
    Publish(playerIndex);
}

// Returns the raw code last read, step bits included, for example 4100 rather than 4.
int GetAnimFootCode(int playerIndex) {
    if (playerIndex < 0 || playerIndex >= ANIM_RACER_SLOTS || !s_animPos[playerIndex].codes)
        return 0;
    return s_animPos[playerIndex].lastCode;
}

// Index of the next code to read. After a loop jump this is the jump target, not the number of
// frames shown.
int AnimStreamConsumed(int playerIndex) {
    if (playerIndex < 0 || playerIndex >= ANIM_RACER_SLOTS || !s_animPos[playerIndex].codes)
        return 0;
    return s_animPos[playerIndex].pos;
}

// Next frame code of the stream, following loop and end marks. Returns 0 when no frame
// code can be read (no stream, or marks that point outside it): the frame is then kept.
// A loop or end length that points before the stream start or past the mark holds the
// code just before the mark.
static int ReadNextCode(AnimPos& s, int* code, bool* ended) {
    // The four-step cap stops a chain of marks or non-positive codes from looping forever. A -1
    // jump followed by a frame code uses two of the steps.
    for (int iter = 0; iter < 4; iter++) {
        if (!s.codes || s.len <= 0 || s.pos >= s.len || s.pos < 0)
            return 0;
        int idx = s.pos;
        int c = s.codes[idx];
        if (c == -1) {
            // A mark at the very end with no length reads as 2, which jumps back one code.
            int l = idx + 1 < s.len ? s.codes[idx + 1] : 2;
            int target = idx - (l - 1);
            // Bad lengths fall back to the previous code. For example, l 0 at index 2 gives target
            // 3, which is not below idx, so target becomes 1.
            if (target < 0 || target >= idx)
                target = idx - 1;
            if (target < 0)
                return 0;
            s.pos = target;
            continue;
        }
        // pos is not advanced past -2, so every later read hits the mark again and returns the
        // same held frame with ended set.
        if (c == -2) {
            int l = idx + 1 < s.len ? s.codes[idx + 1] : 2;
            int show = idx - (l - 1);
            if (show < 0 || show >= idx)
                show = idx - 1;
            *ended = true;
            if (show < 0 || s.codes[show] <= 0)
                return 0;
            *code = s.codes[show];
            return 1;
        }
        s.pos = idx + 1;
        if (c <= 0)
            continue;   // not a frame code: skipped
        *code = c;
        return 1;
    }
    return 0;
}

// Whole frames loaded for the character: rows divided by limbs, so 1740 rows of 15 limbs give 116
// frames.
static int FramesOf(int charId) {
    if (charId < 0 || charId >= CHAR_MODEL_COUNT)
        return 0;
    const ModelMeta& m = g_modelMeta[charId];
    return m.limbCount > 0 ? m.animFrameCount / m.limbCount : 0;
}

// Frame index to draw, kept inside the frames the character has.
static int FrameIndex(int charId, int frameCode) {
    // Frame codes count from 1. Code 0 or below maps to frame 0, and a code past the loaded frames
    // maps to the last one: with 100 frames, code 116 gives 99.
    int idx = frameCode - 1;
    int frames = FramesOf(charId);
    if (frames > 0 && idx >= frames)
        idx = frames - 1;
    if (idx < 0)
        idx = 0;
    return idx;
}

// Switches to animation x, entering it n codes in less what the playing stream consumed.
static void SwitchAt(int i, AnimRacer* r, int x, int offset) {
    AnimPos& s = s_animPos[i];
    const AnimStream* st = StreamOf(r->charId, x);
    // Setting prevAnimId as well makes TickAnimState see no change of id, so it does not call
    // SetAnimStream and wipe the entry offset.
    r->animId = r->prevAnimId = x;
    if (!st) {
        s.codes = nullptr;
        return;
    }
    // The offset is clamped to 0..len-1, so an overlong n can only reach the stream's last code.
    if (offset < 0)
        offset = 0;
    if (offset > st->len - 1)
        offset = st->len - 1;
    s.codes = st->codes;
    s.len = st->len;
    s.pos = offset;
}

// Enters the reverse stream at the frame the forward one reached. For example, after reading 53,
// 54 and 55 of the five-code charge (consumed 3), n 5 enters the release at index 2, which is 55
// again.
static void SwitchMirrored(int i, AnimRacer* r, int x, int n) {
    SwitchAt(i, r, x, n - AnimStreamConsumed(i));
}

static int Abs(int v) { return v < 0 ? -v : v; }

// Ids 12 and 13 score 5 when already playing. ChooseOska keeps them unless the new id is 5, 10 or
// 11, which also score 5.
static const uint8_t s_animPrioCur[ANIM_ID_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 5, 5, 0, 0, 0, 0};
static const uint8_t s_animPrioNew[ANIM_ID_COUNT] = {0, 0, 0, 0, 0, 5, 0, 0, 0,
                                                     0, 5, 5, 0, 0, 0, 0, 0, 0};

static int Prio(const uint8_t* table, int id) {
    return id >= 0 && id < ANIM_ID_COUNT ? table[id] : 0;
}

static void ChooseGrounded(int i, AnimRacer* r, int& a) {
    int c = r->charId;
    // Jump ids (and 13 for characters 1 and 2) fall back to run. An accumulator of 513 makes the
    // next walk-gate check step a frame at once for any non-negative speed.
    if (a == 1 || a == 15 || (a == 13 && (c == 1 || c == 2))) {
        a = 0;
        r->walkCycleAccum = 513;
    }
    int f = r->forwardSpeed, l = r->lateralSpeed;
    // Mostly backward motion faster than 0x4000 picks 5. Forward motion turns any other id back
    // into run.
    if (f < -0x4000 && Abs(l) < Abs(f)) {
        a = 5;
    } else if (f > 0 && Abs(l) < Abs(f) && a != 0) {
        a = 0;
        r->walkCycleAccum = 513;
    }
    // Sprint (12) starts above 15/16 of top speed, or when skidding with brakeCounter at -1. Once
    // started it is kept above 3/4 of top speed. With top 0x10000 that means entering above 0xF000
    // and staying above 0xC000.
    if (c != 3 && c != 4) {
        int top = r->topSpeed;
        if (a != 12 && ((Abs(l) < Abs(f) && f > top * 15 / 16) ||
                        (r->skidDir != 0 && r->brakeCounter == -1))) {
            a = 12;
            r->walkCycleAccum = 513;
        }
        if (r->prevAnimId == 12 && f > top * 3 / 4)
            a = 12;
    }
    int b = r->prevAnimId;
    // A lean release (8 or 9) that has started is kept until its stream ends. Leaving a lean
    // starts the release mirrored from the current lean frame.
    if (b == 8) {
        a = 8;
    } else {
        // Standing still picks 2, and a brakeCounter of 5 or more picks 14.
        if (f == 0 && l == 0)
            a = 2;
        else if (r->brakeCounter >= 5)
            a = 14;
        if (b == 3 && a != 3) {
            SwitchMirrored(i, r, 8, 5);
            a = 8;
        }
        if (b == 9)
            a = 9;
        if (b == 4 && a != 4) {
            SwitchMirrored(i, r, 9, 5);
            a = 9;
        }
    }
    // Mostly sideways motion beyond ±0x4000 picks a lean. Characters above 2 stop here, skipping
    // the charge logic below.
    if (Abs(f) < Abs(l) && r->brakeCounter != -1) {
        if (l > 0x4000)
            a = 3;
        else if (l < -0x4000)
            a = 4;
        if (c > 2)
            return;
    }
    if (c <= 2) {
        // n is the charge and release stream length used to mirror between them: six codes for
        // Brakka, five for the others.
        int n = c == CHAR_BRAKKA ? 6 : 5;
        if (b == 11) {
            a = 11;
        } else if (b == 10 && a != 10) {
            SwitchMirrored(i, r, 11, n);
            a = 11;
        }
        // spinDashState 2 charges (10), reversing out of a playing release. Any other positive
        // state picks 1.
        if (r->spinDashState > 0) {
            if (r->spinDashState == 2) {
                if (r->prevAnimId == 11)
                    SwitchMirrored(i, r, 10, n);
                a = 10;
            } else {
                a = 1;
            }
        }
    }
    // -1 is the ended mark set by StepStream; it falls back to run.
    if (a == -1)
        a = 0;
}

static void ChooseOska(int i, AnimRacer* r, int& a) {
    // abilityState 2 swings, entering from the swing-back stream mirrored over its 16 frames.
    // State 3 winds up, entering from the unwind stream over 12.
    if (r->abilityState == 2) {
        a = 11;
        if (r->prevAnimId == 12)
            SwitchMirrored(i, r, 11, 16);
    } else if (r->abilityState == 3) {
        a = 10;
        if (r->prevAnimId == 13)
            SwitchMirrored(i, r, 10, 12);
    }
    // Interrupting a swing plays the swing back from the same frame. For example, used 10 (last
    // shown 74) enters s_hammerBack at index 6, which is 74.
    if (r->prevAnimId == 11 && a != 11) {
        int used = AnimStreamConsumed(i);
        SwitchAt(i, r, 12, 16 - (used < 16 ? used : 16));
    }
    if (r->prevAnimId == 10 && a != 10 && a != 11) {
        int used = AnimStreamConsumed(i);
        SwitchAt(i, r, 13, 12 - (used < 12 ? used : 12));
    }
    if (Prio(s_animPrioNew, a) < Prio(s_animPrioCur, r->prevAnimId))
        a = r->prevAnimId;
}

// Reads the next frame code into the racer; false when the stream gave none.
static void StepStream(int i, AnimRacer* r, int& a) {
    int c = 0;
    bool ended = false;
    if (ReadNextCode(s_animPos[i], &c, &ended)) {
        s_animPos[i].lastCode = c;
        r->animFrameCode = c;
        // The frame number keeps the low 12 bits. Step bits become a sound id offset by 2, or 17
        // when dynamicSpeedMode is set: 8202 on land gives frame 10 and sfxTrigger 4. The sound is
        // set only when yOffset is 0 and no sound is pending (-1).
        if (c >= 4096) {
            r->animFrameCode = c & 0xFFF;
            // Footsteps on land, splashes on water.
            if (r->yOffset == 0 && r->sfxTrigger == -1)
                r->sfxTrigger = (c >> 12) + (r->dynamicSpeedMode != 0 ? 17 : 2);
        }
        r->animFrameIdx = FrameIndex(r->charId, r->animFrameCode);
    }
    // An ended stream marks the id -1. Next tick, ChooseGrounded and the airborne branch turn it
    // into 0.
    if (ended) {
        r->animId = -1;
        a = -1;
    }
}

// Per tick, for slots 0-4: sync with the published pointer, choose an id, then apply the gate,
// post-race, intro and finish overrides. After that it restarts the stream only on a change,
// advances one code (gated for run), and republishes.
void TickAnimState(int playerIndex, AnimRacer* r) {
    if (playerIndex < 0 || playerIndex >= 5 || !r)
        return;
    int c = r->charId;
    if (c < 0 || c >= 10 || !g_charAnimTables[c])
        return;
    SyncFromPublished(playerIndex, c);
    int a = r->animId;

    // While gatePathPos is set, run is forced; re-entering run from another id does not reset the
    // accumulator.
    if (r->gatePathPos != 0) {
        if (a == 0)
            r->walkCycleAccum = 513;
        a = 0;
    } else {
        if (r->groundedFlag != 0) {
            ChooseGrounded(playerIndex, r, a);
        } else if (a != 0 && a != 12) {
            if (a == -1)
                a = 0;
        } else if ((c <= 2 || c >= 6) && r->velY > 0x18000) {
            a = 15;
        }
        if ((c == CHAR_WENDO && r->abilityState == 1) || (c == CHAR_BRAKKA && r->abilityState == 4))
            a = 13;
        // Character Dorvo never switches into ids 3-5 and keeps whatever played before.
        if (c == CHAR_DORVO && a >= 3 && a <= 5)
            a = r->prevAnimId;
        if (c == CHAR_WENDO_DOLL) {
            if (r->abilityState == 10) {
                a = 0;
                r->walkCycleAccum = 513;
            }
            if (a == 3 || a == 4)
                a = r->prevAnimId;
        }
        if (c == CHAR_OSKA)
            ChooseOska(playerIndex, r, a);
    }

    bool multi = g_raceType == RACE_MULTIPLAYER;
    // After the race, multiplayer shows 6 for the first two positions and 7 otherwise. Other races
    // show 17 in the special type, or else 6 up to position numPlayers+3: with one human,
    // positions 0-4 get 6.
    if (g_postRaceCameraMode) {
        if (multi) {
            a = r->racePosition < 2 ? 6 : 7;
        } else {
            a = 17;
            if (g_raceType != RACE_SPECIAL)
                a = r->racePosition > g_numPlayers + 3 ? 7 : 6;
        }
    }
    // Slot 0 and all multiplayer racers idle only while the countdown is above 60. The other slots
    // idle for the whole countdown except in tag mode.
    if (playerIndex == 0 || multi) {
        if (g_introCountdown > 60)
            a = 17;
    } else if (g_introCountdown > 0 && g_raceSubMode != SUBMODE_TAG) {
        a = 17;
    }
    if (r->finishState == 2)
        a = 7;

    r->animId = a;
    // Restarting only on a change (or a missing stream) keeps the position across ticks and after
    // SwitchAt.
    if ((a != r->prevAnimId && a >= 0 && a < ANIM_ID_COUNT) || !s_animPos[playerIndex].codes) {
        if (a >= 0 && a < ANIM_ID_COUNT)
            SetAnimStream(playerIndex, c, a);
    }

    r->animAdvanced = 1;
    // Run frames advance only when the 16-bit accumulator of forwardSpeed >> 8 reaches 513; a
    // negative sum resets it. For example, 257 plus 256 (speed 0x10000) gives 513, so a frame is
    // stepped and 1 is kept.
    if (a == 0) {
        int w = r->walkCycleAccum + (r->forwardSpeed >> 8);
        w = (int16_t)w;
        if (w & 0x8000)
            w = 0;
        if (w < 513) {
            r->walkCycleAccum = w;
            r->animAdvanced = 0;
            r->prevAnimId = a;
            Publish(playerIndex);
            return;
        }
        r->walkCycleAccum = w & 0x1FF;
    }
    StepStream(playerIndex, r, a);
    r->prevAnimId = a;
    Publish(playerIndex);
}

// Steps one code for any slot without choosing an id or triggering sounds. A missing or held
// stream leaves the frame unchanged.
void AdvanceAnimStream(int playerIndex, AnimRacer* r) {
    if (playerIndex < 0 || playerIndex >= ANIM_RACER_SLOTS || !r)
        return;
    SyncFromPublished(playerIndex, r->charId);
    int code = 0;
    bool ended = false;
    if (ReadNextCode(s_animPos[playerIndex], &code, &ended)) {
        s_animPos[playerIndex].lastCode = code;
        r->animFrameCode = code & 0xFFF;
        r->animFrameIdx = FrameIndex(r->charId, r->animFrameCode);
    }
    Publish(playerIndex);
}

// ---------------------------------------------------------------------------
// Face expressions: per character four lists of {face polygon, page flag, four (u, v)}.

namespace {
// face indexes the character's polygons, flag picks the second texture page, and uv holds four (u,
// v) byte pairs.
struct FaceRec {
    int16_t face;
    uint8_t flag;
    uint8_t uv[8];
};
struct FaceList {
    const FaceRec* recs;
    int count;
};
}  // namespace

static const FaceRec s_face0[4][4] = {
    {{98, 0, {159, 0, 128, 0, 128, 31, 159, 31}}, {99, 0, {223, 0, 192, 0, 192, 31, 223, 31}},
     {101, 0, {31, 0, 0, 0, 0, 31, 31, 31}}, {102, 0, {95, 0, 64, 0, 64, 31, 95, 31}}},
    {{104, 0, {0, 0, 31, 0, 31, 31, 0, 31}}, {105, 0, {64, 0, 95, 0, 95, 31, 64, 31}},
     {107, 0, {128, 0, 159, 0, 159, 31, 128, 31}}, {108, 0, {223, 0, 192, 0, 192, 31, 223, 31}}},
    {{98, 1, {159, 192, 128, 192, 128, 223, 159, 223}},
     {99, 1, {255, 192, 224, 192, 224, 223, 255, 223}},
     {101, 1, {31, 192, 0, 192, 0, 223, 31, 223}},
     {102, 1, {95, 192, 64, 192, 64, 223, 95, 223}}},
    {{104, 1, {0, 192, 31, 192, 31, 223, 0, 223}}, {105, 1, {64, 192, 95, 192, 95, 223, 64, 223}},
     {107, 1, {128, 192, 159, 192, 159, 223, 128, 223}},
     {108, 1, {255, 192, 224, 192, 224, 223, 255, 223}}},
};
static const FaceRec s_face1[4][2] = {
    {{78, 0, {96, 191, 96, 160, 127, 160, 127, 191}}, {79, 0, {96, 159, 96, 128, 127, 128, 127, 159}}},
    {{83, 0, {127, 191, 127, 160, 96, 160, 96, 191}}, {76, 0, {96, 159, 127, 159, 127, 128, 96, 128}}},
    {{78, 1, {192, 255, 192, 224, 223, 224, 223, 255}},
     {79, 1, {160, 223, 160, 192, 191, 192, 191, 223}}},
    {{83, 1, {223, 255, 223, 224, 192, 224, 192, 255}},
     {76, 1, {160, 223, 191, 223, 191, 192, 160, 192}}},
};
static const FaceRec s_face2[4][1] = {
    {{102, 0, {128, 64, 175, 64, 175, 95, 128, 95}}},
    {{122, 0, {175, 95, 175, 64, 128, 64, 128, 95}}},
    {{102, 1, {128, 224, 175, 224, 175, 255, 128, 255}}},
    {{122, 1, {175, 255, 175, 224, 128, 224, 128, 255}}},
};
static const FaceRec s_face3[4][1] = {
    {{101, 1, {0, 0, 31, 0, 31, 31, 0, 31}}},
    {{104, 1, {31, 0, 0, 0, 0, 31, 31, 31}}},
    {{101, 1, {0, 224, 31, 224, 31, 255, 0, 255}}},
    {{104, 1, {31, 224, 0, 224, 0, 255, 31, 255}}},
};
static const FaceRec s_face5[4][2] = {
    {{101, 0, {191, 32, 160, 32, 160, 63, 191, 63}}, {103, 0, {159, 32, 128, 32, 128, 63, 159, 63}}},
    {{107, 0, {128, 32, 159, 32, 159, 63, 128, 63}}, {110, 0, {160, 32, 191, 32, 191, 63, 160, 63}}},
    {{101, 1, {255, 160, 224, 160, 224, 191, 255, 191}},
     {103, 1, {223, 160, 192, 160, 192, 191, 223, 191}}},
    {{107, 1, {192, 160, 223, 160, 223, 191, 192, 191}},
     {110, 1, {224, 160, 255, 160, 255, 191, 224, 191}}},
};
static const FaceRec s_face7[4][1] = {
    {{83, 0, {175, 96, 128, 96, 128, 127, 175, 127}}},
    {{107, 0, {175, 127, 128, 127, 128, 96, 175, 96}}},
    {{83, 0, {47, 96, 0, 96, 0, 127, 47, 127}}},
    {{107, 0, {47, 127, 0, 127, 0, 96, 47, 96}}},
};
static const FaceRec s_face9[4][2] = {
    {{101, 1, {63, 136, 32, 136, 32, 191, 63, 191}}, {111, 1, {31, 191, 31, 136, 0, 136, 0, 191}}},
    {{108, 1, {32, 136, 63, 136, 63, 191, 32, 191}}, {105, 1, {0, 136, 31, 136, 31, 191, 0, 191}}},
    {{101, 1, {127, 200, 96, 200, 96, 255, 127, 255}},
     {111, 1, {63, 255, 63, 200, 32, 200, 32, 255}}},
    {{108, 1, {96, 200, 127, 200, 127, 255, 96, 255}},
     {105, 1, {32, 200, 63, 200, 63, 255, 32, 255}}},
};

// Lists 0 and 1 are the default face parts, and 2 and 3 their alternates. Characters 4, 6 and 8
// have no lists, and list must be 0..3 because it indexes the arrays directly.
static FaceList FaceListOf(int charId, int list) {
    switch (charId) {
    case 0: return {s_face0[list], 4};
    case 1: return {s_face1[list], 2};
    case 2: return {s_face2[list], 1};
    case 3: return {s_face3[list], 1};
    case 5: return {s_face5[list], 2};
    case 7: return {s_face7[list], 1};
    case 9: return {s_face9[list], 2};
    default: return {nullptr, 0};
    }
}

// Copies record k of one list. Returns 0 for a bad list or k, or for a character without face
// lists.
int GetFaceListRecord(int charId, int list, int k, int* face, int* flag, uint8_t uv[8]) {
    if (list < 0 || list > 3)
        return 0;
    FaceList fl = FaceListOf(charId, list);
    if (k < 0 || k >= fl.count)
        return 0;
    *face = fl.recs[k].face;
    *flag = fl.recs[k].flag;
    memcpy(uv, fl.recs[k].uv, 8);
    return 1;
}

// Bytes become 16.16 values, and odd bytes also get the full fraction: 31 gives 2097151 and 32
// gives 2097152.
static int32_t FaceUv(uint8_t b) { return (int32_t)b * 65536 + ((b & 1) ? 65535 : 0); }

// Rewrites each listed polygon in the polygon store: the page comes from the flag and the four UVs
// from the record. Faces outside the character's polyCount, or unreadable polygons, are skipped.
static void UpdateFaceUVAnimation(int charId, int list, int pageCharacters, int pagePlayer01) {
    FaceList fl = FaceListOf(charId, list);
    const ModelMeta& m = g_modelMeta[charId];
    for (int k = 0; k < fl.count; k++) {
        const FaceRec& f = fl.recs[k];
        if (f.face < 0 || f.face >= m.polyCount)
            continue;
        TrackPolygon p;
        if (!ReadStorePolygon(m.polyStart + f.face, &p))
            continue;
        p.tpage = (uint8_t)(f.flag ? pagePlayer01 : pageCharacters);
        for (int s = 0; s < 4; s++) {
            p.uv[s][0] = FaceUv(f.uv[s * 2]);
            p.uv[s][1] = FaceUv(f.uv[s * 2 + 1]);
        }
        WriteStorePolygon(m.polyStart + f.face, &p);
    }
}

// Expression bit 0 swaps list 0 for 2, and bit 1 swaps list 1 for 3, so expression 3 applies lists
// 2 and 3.
void ApplyFaceExpression(int charId, int expression, int pageCharacters, int pagePlayer01) {
    if (charId < 0 || charId >= 10 || charId == 4 || charId == 6 || charId == 8)
        return;
    UpdateFaceUVAnimation(charId, (expression & 1) ? 2 : 0, pageCharacters, pagePlayer01);
    UpdateFaceUVAnimation(charId, (expression & 2) ? 3 : 1, pageCharacters, pagePlayer01);
}

// ---------------------------------------------------------------------------
// Foot shadow

void BuildFootShadowCorners(const FootShadowInput* in, int mode, SrcVertex corners[4],
                            int32_t ctrl[4]) {
    // An out-of-range character id falls back to character 0's box sizes.
    int c = in->charId < 0 || in->charId > 9 ? 0 : in->charId;
    double nx = in->normX, ny = in->normY, nz = in->normZ;
    // Angle of the ground normal in the y-z plane, in 4096 units per turn (0.159... is 1/2π).
    int a1 = (int)(std::atan2(nz, -ny) * 4096.0 * 0.15915494327375637);
    a1 = static_cast<int>(static_cast<uint32_t>(a1) << 4) >> 4;   // 28-bit sign extension
    int m1 = (-a1 - 1) & ANGLE_MASK;
    // Second tilt angle, measured from the normal's x against its y-z part rotated by the first
    // angle.
    double den = ((double)(g_cosTable[m1] >> 2) * -ny - nz * (double)(g_sinTable[m1] >> 2)) / 4096.0;
    double a2 = std::atan2(nx, den);
    int theta = (in->angleYaw + in->pitchCombo) & ANGLE_MASK;
    int A1 = a1 & ANGLE_MASK;
    int A2 = (~(int)(a2 * 4096.0 / 6.283185307179586)) & ANGLE_MASK;
    long long c1 = g_cosTable[A1] >> 2, s1 = g_sinTable[A1] >> 2;
    long long s2 = g_sinTable[A2] >> 2, c2 = g_cosTable[A2] >> 2;
    long long cO = g_cosTable[theta] >> 2, sO = g_sinTable[theta] >> 2;
    // Facing axis and its sideways partner, built by turning the yaw theta through both tilt
    // angles, so the quad lies on the sloped ground.
    long long along[3] = {(cO * c2) >> 12, (c1 * ((cO * s2) >> 12) + sO * s1) >> 12,
                          (s1 * ((cO * s2) >> 12) - sO * c1) >> 12};
    long long across[3] = {(sO * c2) >> 12, (c1 * ((sO * s2) >> 12) - s1 * cO) >> 12,
                           (c1 * cO + s1 * ((sO * s2) >> 12)) >> 12};
    int w = g_charBBoxDims[c][0], h = g_charBBoxDims[c][1], d = g_charBBoxDims[c][2];
    if (mode == 1)
        d = -d;
    // Centre in world units with the ground height negated. The corners offset from here by
    // along*t0 + across*t1, scaled down by 4096.
    long long centre[3] = {in->posX >> 12, -(in->groundHeight >> 12), in->posZ >> 12};
    const int ts[4][2] = {{d - w, h}, {d + w, h}, {d + w, -h}, {d - w, -h}};
    for (int j = 0; j < 4; j++) {
        long long p[3];
        for (int k = 0; k < 3; k++)
            p[k] = centre[k] + (along[k] * ts[j][0] + across[k] * ts[j][1]) / 4096;
        memset(&corners[j], 0, sizeof(corners[j]));
        corners[j].posX = (int32_t)p[0];
        corners[j].posY = (int32_t)p[1];
        corners[j].posZ = (int32_t)p[2];
    }
    ctrl[0] = in->posX >> 12;
    // The control point uses the racer's own posY, not the ground height; the fourth value is a
    // fixed 100.
    ctrl[1] = -in->posY >> 12;
    ctrl[2] = in->posZ >> 12;
    ctrl[3] = 100;
}
