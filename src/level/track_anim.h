// Track object set-up and animation: the animation words, texture animations, ring-door
// pictures and the turning and bobbing scenery.
#pragma once

#include <cstdint>

// Race frame: the animated objects of the current track.
void AnimateTrackObjects();
// Track animation rate, reset with the race state.
extern int g_trackAnimTickRate;

// Words of g_sharedStateBlock that hold the track's animation state during a race.
enum TrackAnimWord {
    TAW_PHASE = 0,         // + 256 per tick on RUIN and FACTORY (16 bits)
    TAW_SPIN_A = 1,        // spinner angles A, B, C at 1, 3, 5; their rates at 2, 4, 6
    TAW_RATE_A = 2,
    TAW_ANGLE_D = 7,
    TAW_ANGLE_E = 8,
    TAW_SIGN_BASE = 9,     // base height of the bobbing sign
    TAW_BOB = 10,          // bob phase (13 bits)
    TAW_DOOR_15 = 15,
    TAW_DOOR_17 = 17,
    TAW_DOOR_21 = 21,      // also ISLAND's five-step angle
    TAW_DOOR_22 = 22,
    TAW_COLLAPSE_0 = 29,   // RUIN
    TAW_COLLAPSE_1 = 30,
    TAW_PROX_DOOR = 32,    // FACTORY
    TAW_EMERALD_COUNT = 33,
    TAW_LIFT1_TIMER = 41,  // FACTORY door 1: timer and lift speed
    TAW_LIFT1_SPEED = 42,
    TAW_LIFT0_TIMER = 43,  // FACTORY door 0
    TAW_LIFT0_SPEED = 44,
    TAW_KNOCK_A = 128,     // CITY knock-down objects: ten words each
    TAW_KNOCK_B = 138,
    TAW_LAST = 147
};
#define SPINNER_REST_RATE 64
// One more door state word beside the block.
extern int32_t g_menuAnimY;

// Texture-animation descriptors.
#define ANIM_DESC_COUNT 12
#define ANIM_DESC_MAX_FRAMES 16
#define ANIM_SEQ_MAX 16
struct AnimDesc {
    int frameIndex, frameCount;   // position in the sequence and its length
    int timer, delay;
    int sequence[ANIM_SEQ_MAX];
    int origin[ANIM_DESC_MAX_FRAMES][2];   // u, v per frame number (16.16 texels)
    int page;                              // -1: g_tpageExtra
    int curU, curV;
    int changed;
};
extern AnimDesc g_animDescTable[ANIM_DESC_COUNT];

// Animated-polygon registry: UV-animation entries first, the door entries after them.
#define ANIM_REG_MAX 2048
struct AnimRegEntry {
    int polygon;
    int32_t offset[8];   // u0, v0 .. u3, v3 inside the source rectangle
    int desc;            // -1 for door entries
};
extern AnimRegEntry g_animRegTable[ANIM_REG_MAX];
extern int g_animRegCount;
extern int g_animRegGeomCount;

// Door-geometry groups: the band entries and the quadrant entries of ring door g.
#define DOOR_GROUP_COUNT 3
struct DoorGeomGroup {
    int bandStart, bandCount;
    int quadStart, quadCount;
};
extern DoorGeomGroup g_geometryAnimCtrl[DOOR_GROUP_COUNT];

// Words 0-8 and 10 to their reset values, word 9 = signHeight.
void ResetAnimCounters(int signHeight);
// Spinner angles by their rates, angles D and E, the bob phase.
void TickObjectAngleCounters();
// Descriptor k one tick on.
void TickAnimation(int k);
// Polygons of the descriptors that changed take their new texture coordinates.
void ApplyAnimationOffsets();
// Ring door g's picture once the door is open; state is its state word.
void AnimateTrackGeometry(int g, int32_t* state);
// The state word of door group g of the current track, or null.
int32_t* DoorGroupStateWord(int g);

// The bobbing sign (and warp gate) object of a track, or -1.
int TrackSignObject(int trackId);

// The results screen animates the track behind it.
void UpdateIslandAnimations();
void UpdateCityAnimations();
void UpdateRuinAnimations();
void UpdateFactoryAnimations();
