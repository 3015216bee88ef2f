// Track object animation: the animation words, texture-animation descriptors, ring-door
// pictures, and the turning, five-step and bobbing scenery of each track.
#include "level/track_anim.h"

#include <initializer_list>

#include "core/kelvax_globals.h"
#include "core/util.h"
#include "level/track_objects.h"
#include "level/track_world.h"
#include "render/gl/texture.h"
#include "sound/sound.h"
#include "track/track_load.h"
#include "anim/model_load.h"

int g_trackAnimTickRate;
int32_t g_menuAnimY;

AnimRegEntry g_animRegTable[ANIM_REG_MAX];
// Entries in g_animRegTable; ApplyAnimationOffsets reads at most ANIM_REG_MAX of them even if this
// is larger.
int g_animRegCount;
int g_animRegGeomCount;
// Each group's band and quadrant ranges index g_animRegTable; AnimateTrackGeometry skips indices
// below 0 or from ANIM_REG_MAX on.
DoorGeomGroup g_geometryAnimCtrl[DOOR_GROUP_COUNT];

// Frame origins are texels here, scaled to 16.16 on use. Timers, indices and origins carry
// over from one level to the next.
AnimDesc g_animDescTable[ANIM_DESC_COUNT] = {
    {0, 8, 0, 1, {0, 1, 2, 3, 3, 2, 1, 0}, {{128, 64}, {128, 96}, {128, 128}, {128, 160}}, -1, 0, 0, 0},
    {0, 8, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7},
     {{128, 128}, {128, 160}, {128, 192}, {128, 224}, {192, 128}, {192, 160}, {192, 192}, {192, 224}}, 0, 0, 0, 0},
    {0, 8, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7},
     {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192}}, 12, 0, 0, 0},
    {0, 10, 0, 1, {0, 1, 2, 3, 4, 5, 4, 3, 2, 1}, {{0, 64}, {0, 96}, {0, 128}, {0, 160}, {0, 192}, {0, 224}}, 8,
     0, 0, 0},
    {0, 6, 0, 1, {0, 1, 2, 3, 2, 1}, {{128, 64}, {128, 96}, {128, 128}, {128, 160}}, 8, 0, 0, 0},
    {0, 6, 0, 1, {0, 1, 2, 3, 2, 1}, {{208, 64}, {208, 112}, {208, 160}, {208, 208}}, 8, 0, 0, 0},
    {0, 10, 1, 1, {0, 1, 2, 3, 4, 5, 4, 3, 2, 1}, {{32, 64}, {32, 96}, {32, 128}, {32, 160}, {32, 192}, {32, 224}},
     8, 0, 0, 0},
    {0, 8, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7},
     {{64, 0}, {64, 40}, {64, 80}, {64, 120}, {96, 0}, {96, 40}, {96, 80}, {96, 120}}, 4, 0, 0, 0},
    {0, 16, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192},
      {128, 0}, {128, 64}, {128, 128}, {128, 192}, {192, 0}, {192, 64}, {192, 128}, {192, 192}}, 14, 0, 0, 0},
    {0, 2, 0, 4, {0, 1}, {{128, 64}, {128, 128}}, 2, 0, 0, 0},
    {0, 8, 0, 1, {0, 1, 2, 3, 3, 2, 1, 0}, {{192, 64}, {192, 128}, {224, 64}, {224, 128}}, 2, 0, 0, 0},
    {0, 14, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1},
     {{0, 192}, {32, 192}, {64, 192}, {96, 192}, {128, 192}, {160, 192}, {192, 192}, {224, 192}}, 3, 0, 0, 0},
};

namespace {

// Door state words per track (index: group); -1 is g_menuAnimY, 0 no group.
const int s_doorWords[6][DOOR_GROUP_COUNT] = {
    {0, 0, 0}, {TAW_DOOR_15, TAW_DOOR_22, 0}, {TAW_DOOR_21, TAW_DOOR_17, -1},
    {-1, TAW_DOOR_17, 0}, {TAW_DOOR_17, -1, TAW_DOOR_21}, {TAW_DOOR_17, -1, 0}};

// Whether the door-open sounds of group g have played this level.
int s_doorSounded[DOOR_GROUP_COUNT];

// Per-track lists of the objects that take each angle, -1 terminated.
struct TrackSpin {
    // Each list stops at its first -1, and every array is sized for its longest list plus that
    // terminator; a, b, c take spinner angles A, B, C, d and e angles D and E, fiveStep the
    // five-step angle.
    int a[2], b[2], c[2], d[3], e[6], fiveStep[3];
    // Scenery index of the bobbing sign, or -1 for none.
    int sign;
};
// Indexed by track id; only ids from TRACK_BALMIR_ISLAND to TRACK_GLIMAR_EMERALD reach it through
// AnimateTrack and TrackSignObject.
const TrackSpin s_spins[6] = {
    {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, -1},
    {{601, -1}, {500, -1}, {-1}, {498, -1}, {606, 607, 502, 604, 605, -1}, {600, 499, -1}, 503},
    {{992, -1}, {991, -1}, {707, -1}, {897, 896, -1}, {1015, 1014, 1013, 1012, 898, -1}, {-1}, 899},
    {{780, -1}, {981, -1}, {982, -1}, {808, 807, -1}, {783, 987, 988, 989, 990, -1}, {-1}, 784},
    {{778, -1}, {979, -1}, {980, -1}, {781, 777, -1}, {779, 981, 982, 983, 984, -1}, {-1}, 780},
    {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, 830},
};

// An empty list {-1} touches nothing, and scenery that TrackSceneryAt does not return is skipped;
// only the second rotation component changes.
void SetSecondAngle(const int* list, int angle) {
    for (int k = 0; list[k] >= 0; k++)
        if (TrackObject* o = TrackSceneryAt(list[k], "turning scenery"))
            o->rotation[1] = static_cast<int16_t>(angle & ANGLE_MASK);
}

// No range check: callers pass TrackAnimWord indices.
int* Word(int w) {
    return &g_sharedStateBlock[w];
}

void AnimateTrack(int trackId) {
    const TrackSpin& s = s_spins[trackId];
    SetSecondAngle(s.a, *Word(TAW_SPIN_A));
    SetSecondAngle(s.b, *Word(TAW_SPIN_A + 2));
    SetSecondAngle(s.c, *Word(TAW_SPIN_A + 4));
    SetSecondAngle(s.d, *Word(TAW_ANGLE_D));
    SetSecondAngle(s.e, *Word(TAW_ANGLE_E));
    if (trackId == TRACK_BALMIR_ISLAND) {
        // The angle moves 819 per tick and restarts at 0 instead of reaching 4095: 0, 819, 1638,
        // 2457, 3276, then 0, five positions in all.
        int step = *Word(TAW_DOOR_21) + 819;
        *Word(TAW_DOOR_21) = step >= 4095 ? 0 : step;
        SetSecondAngle(s.fiveStep, *Word(TAW_DOOR_21));
    }
    // The height follows the 12-bit part of the 13-bit bob phase while the turn uses half of it,
    // so the sign bobs twice per turning cycle.
    if (TrackObject* o = TrackSceneryAt(s.sign, "bobbing sign")) {
        int bob = *Word(TAW_BOB);
        o->pivot[1] = *Word(TAW_SIGN_BASE) + (SinA(bob & 4095) >> 10);
        o->rotation[1] = static_cast<int16_t>((SinA(bob / 2) >> 6) & ANGLE_MASK);
    }
    // The count runs 0-99: at 99 the next tick gives 0.
    if (trackId == TRACK_GLIMAR_EMERALD)
        *Word(TAW_EMERALD_COUNT) = (*Word(TAW_EMERALD_COUNT) + 1) % 100;
}

// Each corner becomes (u, v) plus its own offset, wrapped to 32 bits; a polygon that cannot be
// read is left unchanged.
void SetEntryUV(const AnimRegEntry& e, int32_t u, int32_t v) {
    TrackPolygon p;
    if (!ReadStorePolygon(e.polygon, &p))
        return;
    for (int k = 0; k < 4; k++) {
        p.uv[k][0] = Wrap32(static_cast<int64_t>(u) + e.offset[2 * k]);
        p.uv[k][1] = Wrap32(static_cast<int64_t>(v) + e.offset[2 * k + 1]);
    }
    WriteStorePolygon(e.polygon, &p);
}

}   // namespace

int TrackSignObject(int trackId) {
    return trackId >= TRACK_BALMIR_ISLAND && trackId <= TRACK_GLIMAR_EMERALD ? s_spins[trackId].sign : -1;
}

// Words 0 through TAW_BOB are cleared first, which includes the sign base at 9, so the rates and
// the base must be set after the clearing loop; the door-open sounds are also re-armed.
void ResetAnimCounters(int signHeight) {
    for (int w = 0; w <= TAW_BOB; w++)
        g_sharedStateBlock[w] = 0;
    g_sharedStateBlock[TAW_RATE_A] = g_sharedStateBlock[TAW_RATE_A + 2] = g_sharedStateBlock[TAW_RATE_A + 4] =
        SPINNER_REST_RATE;
    g_sharedStateBlock[TAW_SIGN_BASE] = signHeight;
    for (int& s : s_doorSounded)
        s = 0;
}

// Each spinner angle advances by its own rate word; D moves 128 and E 96 per tick, and the bob
// phase wraps at 8192.
void TickObjectAngleCounters() {
    for (int k = 0; k < 3; k++) {
        int32_t* angle = Word(TAW_SPIN_A + 2 * k);
        *angle = (*angle + *Word(TAW_RATE_A + 2 * k)) & ANGLE_MASK;
    }
    *Word(TAW_ANGLE_D) = (*Word(TAW_ANGLE_D) + 128) & ANGLE_MASK;
    *Word(TAW_ANGLE_E) = (*Word(TAW_ANGLE_E) + 96) & ANGLE_MASK;
    *Word(TAW_BOB) = (*Word(TAW_BOB) + 128) & 0x1FFF;
}

// The counters advance on every track, but objects move only on tracks from TRACK_BALMIR_ISLAND to
// TRACK_GLIMAR_EMERALD.
void AnimateTrackObjects() {
    TickObjectAngleCounters();
    if (g_trackId >= TRACK_BALMIR_ISLAND && g_trackId <= TRACK_GLIMAR_EMERALD)
        AnimateTrack(g_trackId);
}

void TickAnimation(int k) {
    if (k < 0 || k >= ANIM_DESC_COUNT)
        return;
    AnimDesc& d = g_animDescTable[k];
    // While the timer stays at or above 0 the frame holds; once it goes negative it reloads from
    // delay, so with delay 1 the frame advances every second call.
    d.timer--;
    if (d.timer >= 0) {
        d.changed = 0;
        return;
    }
    d.timer = d.delay;
    d.frameIndex = d.frameIndex + 1 >= d.frameCount ? 0 : d.frameIndex + 1;
    // Masking keeps the frame number within 0-15 so it always indexes origin, whatever the
    // sequence holds.
    int frame = d.sequence[d.frameIndex] & (ANIM_DESC_MAX_FRAMES - 1);
    d.curU = d.origin[frame][0] << 16;
    d.curV = d.origin[frame][1] << 16;
    // changed is cleared again on the next call that holds the frame, so ApplyAnimationOffsets has
    // to run after TickAnimation in the same tick.
    d.changed = 1;
}

void ApplyAnimationOffsets() {
    int n = g_animRegCount < ANIM_REG_MAX ? g_animRegCount : ANIM_REG_MAX;
    for (int i = 0; i < n; i++) {
        const AnimRegEntry& e = g_animRegTable[i];
        // Door entries carry desc -1 and are skipped here along with any other out-of-range
        // descriptor.
        if (e.desc < 0 || e.desc >= ANIM_DESC_COUNT || !g_animDescTable[e.desc].changed)
            continue;
        SetEntryUV(e, g_animDescTable[e.desc].curU, g_animDescTable[e.desc].curV);
    }
}

int32_t* DoorGroupStateWord(int g) {
    if (g_trackId < TRACK_BALMIR_ISLAND || g_trackId > TRACK_GLIMAR_EMERALD || g < 0 || g >= DOOR_GROUP_COUNT)
        return nullptr;
    int w = s_doorWords[g_trackId][g];
    // Per s_doorWords: 0 gives no group, a negative word selects g_menuAnimY, anything else
    // selects that block word.
    return w == 0 ? nullptr : w < 0 ? &g_menuAnimY : &g_sharedStateBlock[w];
}

void AnimateTrackGeometry(int g, int32_t* state) {
    if (g < 0 || g >= DOOR_GROUP_COUNT || !state || !TrackDoorOpen(g))
        return;
    const DoorGeomGroup& grp = g_geometryAnimCtrl[g];
    // The state is 0 before the first quadrant step, and it can stay 0 for several ticks while
    // g_raceOrder[2] is nonzero.
    if (*state == 0 && !s_doorSounded[g]) {
        // The door-open sounds once, not on every tick the picture waits for its first step.
        PlaySoundEffect(33, 0, 0);
        PlaySoundEffect(26, 0, 0);
        s_doorSounded[g] = 1;
    }
    // On counter values 0 and 4 the band flips between v = 192 and v = 216 texels (0xC00000,
    // 0xD80000 in 16.16) at u = 144.
    if (g_animFrameCounter == 0 || g_animFrameCounter == 4) {
        int32_t v = g_animFrameCounter == 0 ? 0xC00000 : 0xD80000;
        for (int i = grp.bandStart; i < grp.bandStart + grp.bandCount && i < ANIM_REG_MAX; i++)
            if (i >= 0)
                SetEntryUV(g_animRegTable[i], 0x900000, v);
    }
    // Quadrant entries take v = 64, 128 and 192 texels for states 0, 1 and 2; once the state
    // reaches 3 the picture stops changing.
    if (g_raceOrder[2] == 0 && *state >= 0 && *state <= 2) {
        int32_t v = 0x400000 * (*state + 1);
        for (int i = grp.quadStart; i < grp.quadStart + grp.quadCount && i < ANIM_REG_MAX; i++)
            if (i >= 0)
                SetEntryUV(g_animRegTable[i], 0xC00000, v);
        (*state)++;
    }
}

namespace {
// Every listed descriptor ticks before one apply pass, so all of this tick's frame changes reach
// their polygons together.
void TickAndApply(std::initializer_list<int> descs) {
    for (int d : descs)
        TickAnimation(d);
    ApplyAnimationOffsets();
}
}   // namespace

void UpdateIslandAnimations() {
    TickAndApply({1, 2});
}

void UpdateCityAnimations() {
    // The reels update before the descriptors tick.
    UpdateSlotMachineReels();
    TickAndApply({3, 4, 5, 6});
}

void UpdateRuinAnimations() {
    TickAndApply({7});
}

void UpdateFactoryAnimations() {
    TickAndApply({8, 9, 10, 11});
}
