// Track triggers: spinners, tokens, emeralds and the warp gate with its journey along the
// gate path and the racer's after-images.
#include <cstring>

#include "anim/model_load.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/collectibles.h"
#include "level/track_anim.h"
#include "level/track_objects.h"
#include "level/track_world.h"
#include "render/render_char_sprites.h"
#include "sound/sound.h"
#include "track/track_load.h"

// Decides, each tick, what the track's trigger objects do to the racers near them.
// CheckCollectiblesAllPlayers chooses which racers may set off triggers and hands each one to
// ProcessTrackTriggerResponse. That function turns the racer's position into units, asks
// ProcessTrackTriggers for the first table entry in range, and applies its response. A token or
// emerald is taken, a spinner gets its rate word set, and a gate starts a journey along the gate
// waypoint path. g_triggeredObjectPtr carries the matched object from the search back to the
// response. While gatePathPos is non-zero the journey advances one waypoint per call, and the
// after-image history is shifted on every call.
TrackObject* g_triggeredObjectPtr;
// Counts tokens for every racer handled in TRIG_MODE_OTHER_HUMAN mode together; when the shared
// count reaches exactly 5, TakeToken plays sound 35 instead of setting the racer's sfxTrigger.
int g_p2CollectionCount;
// Read by GateAllowed, and only when the current track is the factory.
int g_gateMinLayer;

namespace {

// R is the radius every entry below uses, so a racer sets one off when its squared distance is
// under 128 * 128 = 16384.
#define R 128
// Entries are searched in order and the first one in range wins, so an earlier entry shadows any
// later one it overlaps.
const TrackTrigger s_islandTriggers[] = {
    {601, R, 0, 1}, {500, R, 0, 2}, {503, R, 1, 4}, {606, R, 0, 5}, {607, R, 0, 5}, {502, R, 0, 5},
    {604, R, 0, 5}, {605, R, 0, 5}, {498, R, 0, 6}, {547, R, 0, 7}, {543, R, 0, 7}, {541, R, 0, 7},
    {542, R, 0, 7}, {545, R, 0, 7}, {549, R, 0, 7}, {548, R, 0, 7}, {544, R, 0, 7}, {546, R, 0, 7},
    {-1, 0, 0, 0}};
const TrackTrigger s_cityTriggers[] = {
    {992, R, 0, 1}, {991, R, 0, 2}, {707, R, 0, 3}, {899, R, 1, 4}, {1015, R, 0, 5}, {1014, R, 0, 5},
    {1013, R, 0, 5}, {1012, R, 0, 5}, {898, R, 0, 5}, {896, R, 0, 6}, {897, R, 0, 8}, {981, R, 0, 7},
    {982, R, 0, 7}, {983, R, 0, 7}, {984, R, 0, 7}, {985, R, 0, 7}, {986, R, 0, 7}, {987, R, 0, 7},
    {988, R, 0, 7}, {989, R, 0, 7}, {-1, 0, 0, 0}};
const TrackTrigger s_ruinTriggers[] = {
    {780, R, 0, 1}, {981, R, 0, 2}, {982, R, 0, 3}, {784, R, 1, 4}, {783, R, 0, 5}, {987, R, 0, 5},
    {988, R, 0, 5}, {989, R, 0, 5}, {990, R, 0, 5}, {807, R, 0, 6}, {808, R, 0, 8}, {972, R, 0, 7},
    {973, R, 0, 7}, {974, R, 0, 7}, {975, R, 0, 7}, {976, R, 0, 7}, {977, R, 0, 7}, {978, R, 0, 7},
    {979, R, 0, 7}, {980, R, 0, 7}, {-1, 0, 0, 0}};
const TrackTrigger s_factoryTriggers[] = {
    {778, R, 0, 1}, {979, R, 0, 2}, {980, R, 0, 3}, {780, R, 1, 4}, {779, R, 0, 5}, {981, R, 0, 5},
    {982, R, 0, 5}, {983, R, 0, 5}, {984, R, 0, 5}, {777, R, 0, 8}, {781, R, 0, 6}, {838, R, 0, 7},
    {839, R, 0, 7}, {840, R, 0, 7}, {841, R, 0, 7}, {842, R, 0, 7}, {843, R, 0, 7}, {844, R, 0, 7},
    {845, R, 0, 7}, {846, R, 0, 7}, {-1, 0, 0, 0}};
const TrackTrigger s_emeraldTriggers[] = {
    {830, R, 1, 4}, {879, R, 0, 7}, {880, R, 0, 7}, {881, R, 0, 7}, {882, R, 0, 7}, {883, R, 0, 7},
    {884, R, 0, 7}, {885, R, 0, 7}, {886, R, 0, 7}, {888, R, 0, 7}, {-1, 0, 0, 0}};
#undef R
// Indexed by track id; slot 0 is null, and TrackTriggerTable gives null for any id outside 1-5.
const TrackTrigger* const s_triggerTables[6] = {nullptr, s_islandTriggers, s_cityTriggers, s_ruinTriggers,
                                                s_factoryTriggers, s_emeraldTriggers};

// Cap on gateTrailLen and on the after-images kept; with n at the cap, the history shift writes
// rows up to index 15.
#define GATE_TRAIL_MAX 15

// A charId outside the model table counts as height 0; the height is added to the racer's height
// before the trigger search.
int CharHeight(const Player* p) {
    int c = p->charId;
    return c >= 0 && c < CHAR_MODEL_COUNT ? g_modelMeta[c].charHeight : 0;
}

// Converts the object's pivot from units to 24.8 (* 256), with height negated and lowered by
// heightDrop; an emerald at pivot height 100 gives (-100 - 50) * 256 = -38400.
void SetBurst(const TrackObject* o, int heightDrop) {
    g_effectPosItemBurst[0] = Wrap32(static_cast<int64_t>(o->pivot[0]) * 256);
    g_effectPosItemBurst[1] = Wrap32((-static_cast<int64_t>(o->pivot[1]) - heightDrop) * 256);
    g_effectPosItemBurst[2] = Wrap32(static_cast<int64_t>(o->pivot[2]) * 256);
}

// Flags -1 marks the object taken, which stops ProcessTrackTriggerResponse taking it again. The
// count used depends on the mode: g_p1CollectionCount for the first human, g_p2CollectionCount
// otherwise.
void TakeToken(Player* p, TrackObject* o, int mode) {
    o->flags = -1;
    int* count = mode == TRIG_MODE_FIRST_HUMAN ? &g_p1CollectionCount : &g_p2CollectionCount;
    (*count)++;
    if (*count == 5)
        PlaySoundEffect(35, 0, 0);
    else
        p->sfxTrigger = 27;
    SetBurst(o, 0);
    p->renderState = 0x30001;
}

// Emerald 1 sets bit 0 and emerald 2 sets bit 1 of g_raceCheckpoint, so with both taken it holds
// 3.
void TakeEmerald(Player* p, TrackObject* o, int c) {
    o->flags = -1;
    p->sfxTrigger = 28;
    SetBurst(o, 50);
    p->renderState = 0x30001;
    g_raceCheckpoint |= c == TRIG_EMERALD_1 ? 1 : 2;
}

// gatePathPos 3 points past the first waypoint triple. The journey runs three path words per ring,
// spending up to 50 rings. With 20 rings, end is 60 and no rings are left; with 80 rings, end is
// 150 and 30 are left.
void EnterGate(Player* p, int mode) {
    p->gatePathPos = 3;
    if (mode != TRIG_MODE_COMPUTER)
        p->sfxTrigger = 31;
    int end;
    if (p->ringCount >= 50) {
        end = 150;
        p->ringCount = static_cast<int16_t>(p->ringCount - 50);
    } else {
        end = 3 * p->ringCount;
        p->ringCount = 0;
    }
    // A path shorter than the journey ends it at the path's last step.
    int pathEnd = 3 * g_gateWaypointCount;
    // For example, 10 waypoints cap the end at 30, however many rings were spent.
    p->gatePathEnd = static_cast<int16_t>(end < pathEnd ? end : pathEnd);
    p->renderState = 0x30005;
}

// Launches the racer along its yaw at 8 times the sine and cosine. A trail of 2 or fewer images is
// dropped at once; a longer one fades three a tick in ProcessTrackTriggerResponse.
void EndGateJourney(Player* p) {
    int yaw = p->angleYaw & ANGLE_MASK;
    p->velX = SinA(yaw) * 8;
    p->velZ = CosA(yaw) * 8;
    p->gatePathPos = 0;
    if (p->gateTrailLen <= 2)
        p->gateTrailLen = 0;
}

// Each triple holds (dx, dz, heading). dx and dz are in units and are added to the 20.12 position
// (* 4096), and the yaw becomes 6143 minus the heading. Velocity is zeroed while on the path.
// Position 3 reads words 0-2 and moves on to 6; the journey ends once the new position passes
// gatePathEnd.
void StepGateJourney(Player* p) {
    int i = p->gatePathPos;
    if (!g_gateWaypointPtr || i < 3 || i > 3 * g_gateWaypointCount) {
        // No path (or a position off its end): the journey cannot go on.
        EndGateJourney(p);
        return;
    }
    p->jumpButtonState = -1;
    p->velX = p->velZ = 0;
    p->posX = Wrap32(static_cast<int64_t>(p->posX) + static_cast<int64_t>(g_gateWaypointPtr[i - 3]) * 4096);
    p->posZ = Wrap32(static_cast<int64_t>(p->posZ) + static_cast<int64_t>(g_gateWaypointPtr[i - 2]) * 4096);
    p->angleYaw = (6143 - g_gateWaypointPtr[i - 1]) & ANGLE_MASK;
    p->gatePathPos = static_cast<int16_t>(i + 3);
    if (p->gateTrailLen < GATE_TRAIL_MAX)
        p->gateTrailLen++;
    if (p->gatePathEnd < i + 3)
        EndGateJourney(p);
}

// During a journey the image count follows the position (9 gives 1, 48 gives 14); afterwards it
// follows the fading gateTrailLen. Racer r's history is shifted down one row, and row 0 gets the
// position in units, height up, in words 5-7.
void RecordAfterImages(Player* p, int r) {
    int n = p->gatePathPos != 0 ? p->gatePathPos / 3 - 2 : p->gateTrailLen;
    if (n <= 0) {
        p->gateTrailShown = 0;
        return;
    }
    if (n > GATE_TRAIL_MAX)
        n = GATE_TRAIL_MAX;
    p->gateTrailShown = static_cast<int16_t>(n);
    if (r < 0 || r >= 5)
        return;
    int32_t(*hist)[32] = g_gateHistoryBuf[r];
    for (int k = n; k >= 1; k--)
        memcpy(hist[k], hist[k - 1], sizeof(hist[k]));
    hist[0][5] = p->posX >> 12;
    hist[0][6] = -(p->posY >> 12);
    hist[0][7] = p->posZ >> 12;
}

// Only the factory limits the gate: a racer below g_gateMinLayer cannot enter it.
int GateAllowed(const Player* p) {
    return g_trackId != TRACK_KORBEL_FACTORY || p->collisionLayer >= g_gateMinLayer;
}

}   // namespace

const TrackTrigger* TrackTriggerTable(int trackId) {
    return trackId >= TRACK_BALMIR_ISLAND && trackId <= TRACK_GLIMAR_EMERALD ? s_triggerTables[trackId] : nullptr;
}

// Compares squared distance with squared radius, so no root is taken, and flat entries leave
// height out. An object 100 units off in x and 80 in z gives 10000 + 6400 = 16400, just outside a
// 128 radius.
int ProcessTrackTriggers(const TrackTrigger* table, int x, int y, int z) {
    if (!table)
        return TRIG_NONE;
    for (const TrackTrigger* e = table; e->objIndex >= 0; e++) {
        if (!TrackSceneryPresent(e->objIndex))
            continue;
        TrackObject* o = &g_objectStructArray[e->objIndex];
        // In 64 bits: a far object must not wrap round to a near one.
        int64_t dx = static_cast<int64_t>(o->pivot[0]) - x, dz = static_cast<int64_t>(o->pivot[2]) - z;
        int64_t d2 = dx * dx + dz * dz;
        if (!e->flat) {
            int64_t dy = static_cast<int64_t>(o->pivot[1]) - y;
            d2 += dy * dy;
        }
        if (d2 < static_cast<int64_t>(e->radius) * e->radius) {
            g_triggeredObjectPtr = o;
            return e->response;
        }
    }
    return TRIG_NONE;
}

// Height for the search is the model height minus posY, shifted from 20.12 to units, so it is
// height up like the pivots. The pointer is cleared first so that a miss leaves no stale object.
void ProcessTrackTriggerResponse(const TrackTrigger* table, int r, int mode) {
    if (!g_playerBase || r < 0 || r >= 5)
        return;
    Player* p = &g_playerBase[r];
    int x = p->posX >> 12;
    int y = static_cast<int>((static_cast<int64_t>(CharHeight(p)) - p->posY) >> 12);
    int z = p->posZ >> 12;
    g_triggeredObjectPtr = nullptr;
    int c = ProcessTrackTriggers(table, x, y, z);
    TrackObject* o = g_triggeredObjectPtr;
    // Computer racers skip tokens but still take emeralds.
    if (c == TRIG_TOKEN && mode <= TRIG_MODE_OTHER_HUMAN && o && o->flags != -1)
        TakeToken(p, o, mode);
    else if ((c == TRIG_EMERALD_1 || c == TRIG_EMERALD_2) && o && o->flags != -1)
        TakeEmerald(p, o, c);
    // A spinner reacts only while the racer's itemResponseTimer is 0. It sets that spinner's rate
    // word to 256 (the rates sit two words apart from TAW_RATE_A) and sets the timer to 90.
    if (p->itemResponseTimer == 0 && c >= TRIG_SPINNER_A && c <= TRIG_SPINNER_C) {
        g_sharedStateBlock[TAW_RATE_A + 2 * (c - 1)] = 256;
        p->itemResponseTimer = 90;
        if (mode != TRIG_MODE_COMPUTER)
            p->sfxTrigger = 26;
        p->renderState = 0x30001;
    }
    // A gate starts only for a racer that is not already on a journey, has a ring, is grounded and
    // on an allowed layer, and only when a path is loaded.
    if (p->gatePathPos == 0 && p->ringCount >= 1 && p->groundedFlag && GateAllowed(p) && c == TRIG_GATE &&
        g_gateWaypointPtr)
        EnterGate(p, mode);
    // The journey also steps on the tick it starts; once it is over, the images shrink by 3 a tick
    // until none are left.
    if (p->gatePathPos != 0)
        StepGateJourney(p);
    else if (p->gateTrailLen != 0)
        p->gateTrailLen = static_cast<int16_t>(p->gateTrailLen > 3 ? p->gateTrailLen - 3 : 0);
    RecordAfterImages(p, r);
}

// Racer 0 is checked as the first human. With several humans or a network session, racers 1-4 are
// other humans. Otherwise special and championship races check racer 1 as a computer, GP checks
// every computer racer, and other race types check no one else.
void CheckCollectiblesAllPlayers(const TrackTrigger* table) {
    int racers = g_numPlayers < 5 ? g_numPlayers : 5;
    ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
    if (g_numHumans > 1 || g_netSessionActive) {
        for (int r = 1; r < racers; r++)
            ProcessTrackTriggerResponse(table, r, TRIG_MODE_OTHER_HUMAN);
    } else if (g_raceType == RACE_SPECIAL || g_raceType == RACE_CHAMPIONSHIP) {
        if (racers > 1)
            ProcessTrackTriggerResponse(table, 1, TRIG_MODE_COMPUTER);
    } else if (g_raceType == RACE_GP) {
        for (int r = 1; r < racers; r++)
            ProcessTrackTriggerResponse(table, r, TRIG_MODE_COMPUTER);
    }
    if (g_raceSubMode == SUBMODE_BALLOON)
        CollectiblePickupCheck();
}
