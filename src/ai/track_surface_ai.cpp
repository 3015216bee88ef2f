// Computer driving along the AI route, and the nearest-point searches on the course lists.
#include "ai/track_surface_ai.h"

#include <cmath>

#include "core/kelvax_globals.h"
#include "physics/ground_collision.h"
#include "physics/physics_main.h"
#include "core/player_struct.h"
#include "track/track_load.h"
#include "core/util.h"
#include "physics/physics_small.h"
#include "core/collect_effect.h"
#include "anim/animation.h"
#include "track/track_types.h"
#include "sound/sound.h"
#include "persist/ghost.h"

// Linear scan over packed (x, y, z) triples for the one nearest the search point. Differences are
// formed in 64 bits so no int32 subtraction overflows, and the strict less-than keeps the lowest
// index on a tie. Null or empty input gives 0, which is also a valid answer, so a caller cannot
// tell "no list" from "first entry".
int FindNearestWaypoint(const int32_t* waypoints, int searchX, int searchY, int searchZ, int count) {
    if (!waypoints || count <= 0)
        return 0;
    int best = 0;
    uint64_t bestDist = UINT64_MAX;
    for (int i = 0; i < count; i++) {
        const int32_t* p = waypoints + 3 * i;
        uint64_t d = ClampedSquare(static_cast<int64_t>(p[0]) - searchX) +
                     ClampedSquare(static_cast<int64_t>(p[1]) - searchY) +
                     ClampedSquare(static_cast<int64_t>(p[2]) - searchZ);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Packs x, clamped to the signed 16-bit range, into the upper half and the low 16 bits of y into
// the lower half. Example: x = -2, y = 5 gives 0xFFFE0005; FindNearestSegment shifts it right by
// 16 and gets -2 back, ignoring the y half. x = 40000 is stored as 32767.
int32_t PackSegmentSearchX(int32_t x, int32_t y) {
    if (x > 32767)
        x = 32767;
    if (x < -32768)
        x = -32768;
    return static_cast<int32_t>(static_cast<uint32_t>(x) << 16) + (y & 0xFFFF);
}

// Measures only to the first end (x1, z1) of each waypoint line, not its middle, in track units.
// worldX is a packed value whose upper half is the x. The first minimum wins; null or empty input
// gives 0.
int FindNearestSegment(const AiWaypoint* waypoints, int count, int32_t worldX, int32_t worldZ) {
    if (!waypoints || count <= 0)
        return 0;
    int64_t x = worldX >> 16;
    int64_t z = worldZ;
    int best = 0;
    uint64_t bestDist = UINT64_MAX;
    for (int i = 0; i < count; i++) {
        // z is stored negated in the route.
        uint64_t d = ClampedSquare(waypoints[i].x1 - x) + ClampedSquare(-static_cast<int64_t>(waypoints[i].z1) - z);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// ---- Computer driving ----

int g_rbAIProgress = 0;
// Last rubber-band progress, in steps, of the chosen rival and of the human. They are written only
// when AdjustRubberBandAI finds a rival, and keep their old values otherwise.
int g_rbPlayerProgress = 0;

// Air-ability time (ticks) per character for waypoint flag bits 0, 1 and 2 and the ramp hints.
static const int16_t s_rampSpeedTableA[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Indexed by CharIndex (0-9). Table B serves waypoint flag bit 1 and jump hints of kinds 2 and 3
// off the special tracks; table C serves flag bit 2 and kind 3 on the factory track.
static const int16_t s_rampSpeedTableB[10] = {0, 30, 34, 0, 0, 0, 34, 0, 0, 0};
static const int16_t s_rampSpeedTableC[10] = {0, 90, 69, 0, 0, 0, 0, 0, 0, 0};

// Upper bound on waypoint steps per UpdateSteeringPoint call, so a huge aiAccumDist cannot keep
// the loop running without end.
#define STEER_POINT_PASSES 257
// Ring indexes wrap by masking, which only works while WAYPOINT_RING_SIZE is a power of two.
#define RING_MASK (WAYPOINT_RING_SIZE - 1)
// An entry grows while its count is at most 63, so one entry covers up to 64 consecutive waypoints
// and fits its uint8 count.
#define RING_ENTRY_MAX 63
#define SEGMENT_ID_EMPTY WAYPOINT_RING_EMPTY

// Ids outside 0-9 fall back to 0, so every per-character table lookup stays inside its ten
// entries.
static int CharIndex(const Player* p) {
    return (p->charId >= 0 && p->charId < 10) ? p->charId : 0;
}

// Progress in rubber-band steps; progress is compared unsigned.
static int ProgressSteps(const Player* p) {
    // Unsigned shift keeps the top 11 bits, 0-2047. Example: trackProgress 0x00600000 gives 3; a
    // negative value gives a large count, not a negative one.
    return static_cast<int>(static_cast<uint32_t>(p->trackProgress) >> 21);
}

// Null for slots outside the race table or before the table exists; callers skip such slots.
static Player* RaceSlot(int i) {
    if (i < 0 || i >= PLAYER_RACE_SLOTS || !g_playerPtrTable)
        return nullptr;
    return g_playerPtrTable[i];
}

// Waypoint of a segment, or null when the segment or the index is outside the route.
static const AiWaypoint* SegmentWaypoint(int seg, int wp) {
    int first = 0;
    int count = AiSegmentWaypoints(seg, &first);
    if (count <= 0 || wp < 0 || wp >= count)
        return nullptr;
    return &g_waypointDataBase[first + wp];
}

static void ClearRing(Player* p) {
    EmptyWaypointRing(&p->ring);
    p->ring.wpBase[0] = 0;
    p->ring.wpCount[0] = 0;
}

// Distances run along the route; a driver held off the route for a long time must not
// wrap them.
static int32_t AddSat(int32_t a, int64_t b) {
    // The sum is taken in 64 bits and then clamped. Example: a = INT32_MAX - 10, b = 100 gives
    // INT32_MAX.
    int64_t v = a + b;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

static int ClampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Applies the current global speed factor to this racer's driving parameters, each scaled by k/256
// with k = factor + 128. Nothing changes when the factor is already applied (speedField) or after
// more than two laps, so late in a race the parameters stay frozen. Example factor 128: k = 256,
// speedModifier 4500, brake 750, stall threshold 550, cap 128 * 96 + 0x3000 = 24576, top speed
// stat times 36/32.
void ResetPlayerToWaypoint(Player* p) {
    if (!p || g_aiSpeedFactor == p->speedField || p->lapsCompleted > 2)
        return;
    int f = g_aiSpeedFactor;
    p->speedField = static_cast<uint16_t>(f);
    int k = f + 128;
    const int32_t* S = g_charStatsTable[CharIndex(p)];
    p->speedModifier = static_cast<uint16_t>(k * 4500 >> 8);
    p->aiBrakeAccel = static_cast<int16_t>(k * 750 >> 8);
    p->stallThreshold = static_cast<int16_t>(k * 550 >> 8);
    p->maxSpeedCap = f * 96 + 0x3000;
    p->paramMaxSpeed = k * (S[STAT_TOP_SPEED] * 36 / 32) / 256;
    p->paramAccel = k * S[STAT_ACCEL] / 256;
    p->paramDrag = k * S[STAT_GRIP] * 4 / 256;
}

// Waypoint index of the current segment nearest to the racer (0 without a route).
static int NearestWaypointOfSegment(Player* p) {
    int first = 0;
    int count = AiSegmentWaypoints(p->aiSegmentIdx, &first);
    // Besides the fallback, aiSegmentIdx itself is overwritten with 0, so callers see the main
    // course afterwards.
    if (count <= 0) {
        // A respawn segment the route does not have falls back to the main course.
        p->aiSegmentIdx = 0;
        count = AiSegmentWaypoints(0, &first);
        if (count <= 0)
            return 0;
    }
    // The search is handed the packed x and the negated height, but FindNearestSegment reads only
    // the x half, so the pick is by x and z alone.
    return FindNearestSegment(g_waypointDataBase + first, count,
                              PackSegmentSearchX(p->posX >> 12, -(p->posY >> 12)), p->posZ >> 12);
}

// Drives the stuck respawn for one racer per call. The stuck timer grows by 4 on the ruin track
// and by 5 elsewhere until it reaches a limit that shrinks as speedField grows. Example:
// speedField 100 outside tag mode gives a limit of 760, reached after 152 calls. On reaching it,
// the racer is put at its checkpoint and the phase becomes 1; the increment below then makes it 2
// in the same call.
static void RespawnTurn(Player* p) {
    WaypointRing& r = p->ring;
    if (p->finishState == 0) {
        r.stuckTimer = static_cast<int16_t>(r.stuckTimer + (g_trackId == TRACK_VESPIN_RUIN ? 4 : 5));
        int limit = g_raceSubMode == SUBMODE_TAG ? 1920 - 4 * p->speedField : 960 - 2 * p->speedField;
        if (r.stuckTimer >= limit) {
            r.stuckTimer = 0;
            r.respawnPhase = 1;
            // Before the first checkpoint there is no safe point yet: the racer stays where
            // it is and is only put back on the route.
            if (p->respawnX != 0 || p->respawnY != 0 || p->respawnZ != 0) {
                p->posX = p->respawnX;
                p->posY = p->respawnY;
                p->posZ = p->respawnZ;
                p->prevPosX = p->posX;
                p->prevPosY = p->posY;
                p->prevPosZ = p->posZ;
            }
            p->aiSegmentIdx = r.respawnSegment;
        }
    }
    // Phase steps: 1 (set above or by a segment hint) becomes 2 and runs the reset once. 0 becomes
    // 1 and is cleared back to 0. 2 becomes 3 and stays for one call, then 3 becomes 4 and is
    // cleared. So each request causes exactly one reset.
    r.respawnPhase = static_cast<int16_t>(r.respawnPhase + 1);
    if (r.respawnPhase == 2) {
        // The reset re-applies the speed factor, picks the nearest waypoint of the possibly new
        // segment, forgets the ring and clears the stall state. It then starts with 2000 of
        // distance along the first line.
        ResetPlayerToWaypoint(p);
        p->waypointIdx = NearestWaypointOfSegment(p);
        ClearRing(p);
        p->steerState = 0;
        p->modelCharId = 0;
        p->aiAccumDist = 2000;
        p->aiAccel = p->speedModifier;
    } else if (r.respawnPhase == 1 || r.respawnPhase >= 4 || r.respawnPhase < 0) {
        r.respawnPhase = 0;
    }
}

// Picks the human's rival and sets the shared speed factor from their gap in progress steps. The
// rival is the first computer racer in slots 1 up to four (one in special races, never past the
// last player) holding place 2 when the human leads, and place 1 otherwise. Example with base 128
// and threshold 64: a rival 40 steps ahead gives 64, 20 ahead gives 112, 70 behind gives 160 and
// 40 behind gives 192.
void AdjustRubberBandAI() {
    Player* human = RaceSlot(0);
    if (!human)
        return;
    int special = g_raceType == RACE_SPECIAL;
    int last = special ? 1 : 4;
    if (g_numPlayers >= 2 && last > g_numPlayers - 1)
        last = g_numPlayers - 1;
    int want = human->racePosition == 1 ? 2 : 1;
    Player* rival = nullptr;
    for (int i = 1; i <= last; i++) {
        Player* p = RaceSlot(i);
        if (p && (special || p->racePosition == want)) {
            rival = p;
            break;
        }
    }
    if (rival) {
        g_rbAIProgress = ProgressSteps(rival);
        g_rbPlayerProgress = ProgressSteps(human);
        int d = g_rbAIProgress - g_rbPlayerProgress;
        int T = g_aiTurnThreshold;
        int base = g_baseSpeedFactor;
        int f = g_aiSpeedFactor;
        if (d > T / 2)
            f = base >> 1 > 32 ? base >> 1 : 32;
        else if (d > T / 4)
            f = (base * 7 >> 3) > 32 ? base * 7 >> 3 : 32;
        else if (d < -T)
            f = (base * 5 >> 2) < 200 ? base * 5 >> 2 : 200;
        else if (d < -T / 2)
            f = (base * 3 >> 1) < 200 ? base * 3 >> 1 : 200;
        else if (d > 2 * g_rubberBandLowerBound)
            f = base;
        // When no band matches, the factor keeps its old value. Inside the middle band it returns
        // to base only when the rival leads by more than twice the lower bound. With no rival the
        // factor is untouched.
        g_aiSpeedFactor = static_cast<uint16_t>(f);
    }

    // Only the racer whose slot is stored in race order entry 5 gets its respawn turn this tick,
    // and only if that slot is one of the computer racers counted above.
    int slot = g_raceOrder[5];
    if (slot >= 1 && slot <= last) {
        Player* p = RaceSlot(slot);
        if (p)
            RespawnTurn(p);
    }
}

// ---- Route stepping ----

static void StoreWaypoint(uint32_t* segPtr, int32_t* wpPtr, int seg, int w) {
    *segPtr = static_cast<uint32_t>(seg);
    *wpPtr = w;
}

// The branch table record of branch segment s (1-based segments only) for a character.
static const uint8_t* BranchRecord(int s, int c) {
    // Records are five bytes, 16 per branch segment, one per character. Segment 2 with character 3
    // gives record 19 at bytes 95-99, used only when the track's ramp table holds at least 100
    // bytes (never more than AI_RAMP_TABLE_BYTES).
    if (!g_charRampSpeedTable || s < 1)
        return nullptr;
    int idx = (s - 1) * 16 + c;
    int bytes = AiRampBytes(g_trackId);
    if (bytes > AI_RAMP_TABLE_BYTES)
        bytes = AI_RAMP_TABLE_BYTES;
    if (idx < 0 || idx * 5 + 5 > bytes)
        return nullptr;
    return g_charRampSpeedTable + idx * 5;
}

// Whether the door or switch named by a branch record lets the racer consider the branch.
static int BranchDoorAllows(const Player* p, int code) {
    // Codes 1-63 name an item state (code - 1), and 64 and 65 read two shared state flags. Code 0
    // and anything above 65 allow the branch.
    if (code >= 1 && code <= 63) {
        int door = code - 1;
        // A door the terrain does not have counts as closed.
        if (!g_itemStateTable || door >= g_terCollectibleCount)
            return 0;
        const TerItemState& d = g_itemStateTable[door];
        // A door must be inactive on the ruin and factory tracks, or when the racer holds fewer
        // rings than its cost; otherwise it never blocks.
        int mustBeOpen = g_trackId == TRACK_VESPIN_RUIN || g_trackId == TRACK_KORBEL_FACTORY ||
                         p->ringCount < d.ringCost;
        return !mustBeOpen || d.activeFlag == 0;
    }
    if (code == 64)
        return g_sharedStateBlock[38] != 0;
    if (code == 65)
        return g_sharedStateBlock[42] != 0;
    return 1;
}

static int TakeBranch(const Player* p, int branchSeg) {
    const uint8_t* R = BranchRecord(branchSeg, CharIndex(p));
    if (!R)
        return 0;
    // The random byte is drawn as soon as a record exists, before the human and door checks, so
    // the random stream advances even when the branch is then refused. l = b * 100 >> 8 maps the
    // byte onto a percentage (byte 255 gives 99).
    int b = RandomRingByte();
    int l = b * 100 >> 8;
    const Player* human = RaceSlot(0);
    if (!human)
        return 0;
    int ahead = p->racePosition < human->racePosition;
    int a = R[0];
    int c = R[1];
    // For a racer ahead of the human, a high chance c is cut according to difficulty, and title
    // demos use 10. Otherwise a racer ahead with a high a gets 40 more when a checkpoint is set.
    if (c > 50 && ahead) {
        // A replay runs with the difficulty its race had, so it takes the same branches.
        if (g_demoMode == DEMO_TITLE)
            c = 10;
        else if (g_difficultyConfig == 0)
            c = 0;
        else if (g_difficultyConfig == 1)
            c = 10;
        else if (g_raceCheckpoint)
            c = c / 3;
    } else if (a > 50 && g_raceCheckpoint && ahead) {
        a += 40;
    }
    if (!BranchDoorAllows(p, R[4]))
        return 0;
    // pd is the racer's lead over the human in steps. In the band between the lower bound and the
    // threshold (both exclusive), the branch is taken when l is below the larger of bytes 2 and 3.
    int pd = ProgressSteps(p) - ProgressSteps(human);
    if (g_rubberBandLowerBound < pd && pd < g_rubberBandThreshold) {
        int limit = R[2] > R[3] ? R[2] : R[3];
        return l < limit;
    }
    // Outside that band, a leading racer's a grows by pd * 16 / divisor and a trailing racer's c
    // by -pd * 64 / divisor (divisor 0 counts as 1). The branch is taken when the racer leads and
    // l < a, trails and l < c, or in any case l < byte 3. Example: pd = 10, divisor 4, a = 60
    // makes a 100, above every l.
    int div = g_rubberBandDivisor != 0 ? g_rubberBandDivisor : 1;
    if (pd > 0 && a > 50)
        a += pd * 16 / div;
    if (pd < 0 && c > 50)
        c -= pd * 64 / div;
    return !((pd <= 0 || l >= a) && (pd >= 0 || l >= c) && l >= R[3]);
}

// Moves (*segPtr, *wpPtr) one waypoint in the racer's direction. It returns 0 when the next
// waypoint lies strictly inside remembered ground or the input is invalid (then nothing is
// written). Otherwise it returns 1, including when it lands on the last remembered waypoint. It
// changes the ring, dropping old entries from the tail and adding the new waypoint at the head, so
// a caller that only looks ahead must restore what it needs.
int AdvanceTrackSegment(Player* p, uint32_t* segPtr, int32_t* wpPtr) {
    if (!p || !segPtr || !wpPtr || *segPtr > 255 || *wpPtr < 0)
        return 0;
    int seg = static_cast<int>(*segPtr);
    int wp = *wpPtr;
    int first = 0;
    int length = AiSegmentWaypoints(seg, &first);
    if (length <= 0 || first + wp < 0)
        return 0;
    int forwards = p->directionFlip == 0;
    int w = forwards ? wp + 1 : wp - 1;
    WaypointRing& r = p->ring;

    // 1. Waypoints remembered in the ring are old ground.
    for (int n = 0; n < WAYPOINT_RING_SIZE; n++) {
        // Each pass looks at the tail entry, and any entry other than the head that does not hold
        // w is dropped by advancing the tail. Remembered ground is therefore consumed oldest
        // first. Once the tail reaches the head, only the head is checked and the loop ends.
        int t = r.tail & RING_MASK;
        int h = r.head & RING_MASK;
        int F = r.wpBase[t];
        int N = r.wpCount[t];
        if (t == h) {
            if (r.segId[h] == seg) {
                if (forwards) {
                    // Forwards example with a head entry for segment 0, F = 10, N = 4 (waypoints
                    // 10-13): w = 12 gives 0, w = 13 gives 1, and w = 14 falls through to the link
                    // and branch steps.
                    if (F <= w && w < F + N - 1) {
                        StoreWaypoint(segPtr, wpPtr, seg, w);
                        return 0;
                    }
                    if (w == F + N - 1) {
                        StoreWaypoint(segPtr, wpPtr, seg, w);
                        return 1;
                    }
                } else {
                    if (F < w && w < F + N) {
                        StoreWaypoint(segPtr, wpPtr, seg, w);
                        return 0;
                    }
                    if (w == F) {
                        StoreWaypoint(segPtr, wpPtr, seg, w);
                        return 1;
                    }
                }
            }
            break;
        }
        if (r.segId[t] == seg && F <= w && w < F + N) {
            StoreWaypoint(segPtr, wpPtr, seg, w);
            return 0;
        }
        r.tail = (t + 1) & RING_MASK;
    }

    // 2. The end of a segment may link elsewhere; the index wraps within the segment.
    const AiWaypoint* rec = wp < length && first + wp < AI_WAYPOINT_COUNT ? &g_waypointDataBase[first + wp] : nullptr;
    if (rec && rec->linkSegment != 0) {
        int linkSeg = (rec->linkSegment < 0 ? -rec->linkSegment : rec->linkSegment) - 1;
        int linkFirst = 0;
        int linkLength = AiSegmentWaypoints(linkSeg, &linkFirst);
        if (linkLength > 0) {
            seg = linkSeg;
            length = linkLength;
            w = rec->linkWaypoint & 0xFF;
        }
    }
    // Wrapping with length 10: w = 10 gives 0, w = -1 gives 9, and a linked w of 25 gives 15 and
    // then 5 through the modulo.
    if (w >= length)
        w -= length;
    else if (w == -1)
        w = length - 1;
    if (w < 0 || w >= length)
        w = ((w % length) + length) % length;

    // 3. Branches are taken by chance.
    if (rec && rec->branch != 0 && g_raceSubMode != SUBMODE_TAG && g_raceType != RACE_SPECIAL &&
        p->gatePathPos == 0) {
        int branchSeg = (rec->branch < 0 ? -rec->branch : rec->branch) - 1;
        if (AiSegmentWaypoints(branchSeg, nullptr) > 0 && TakeBranch(p, branchSeg)) {
            seg = branchSeg;
            w = 0;
        }
    }

    // 4. Remember the new waypoint: grow the head entry or start a new one.
    StoreWaypoint(segPtr, wpPtr, seg, w);
    // The head entry grows when w is the next waypoint in the driving direction: forwards w == F +
    // N, or backwards w == F - 1, which moves the base down. Another segment, a full entry or any
    // other step opens a new entry. Example: F = 10, N = 4 forwards with w = 14 gives N = 5.
    int h = r.head & RING_MASK;
    int F = r.wpBase[h];
    int N = r.wpCount[h];
    if (r.segId[h] == seg && N <= RING_ENTRY_MAX && forwards && w == F + N) {
        r.wpCount[h] = static_cast<uint8_t>(N + 1);
    } else if (r.segId[h] == seg && N <= RING_ENTRY_MAX && !forwards && w == F - 1) {
        r.wpBase[h] = static_cast<int16_t>(F - 1);
        r.wpCount[h] = static_cast<uint8_t>(N + 1);
    } else {
        h = (h + 1) & RING_MASK;
        r.head = h;
        // A full ring forgets its oldest entry.
        if ((r.tail & RING_MASK) == h)
            r.tail = (h + 1) & RING_MASK;
        r.segId[h] = static_cast<uint8_t>(seg);
        r.wpBase[h] = static_cast<int16_t>(w);
        r.wpCount[h] = 1;
    }
    return 1;
}

// ---- The driver ----

static int64_t Sq(int64_t v) {
    return v * v;
}

// Bit 2 takes precedence over bit 1; with neither set, table A is used.
static int WaypointFlagTime(const Player* p, int flags) {
    int c = CharIndex(p);
    if (flags & 4)
        return s_rampSpeedTableC[c];
    if (flags & 2)
        return s_rampSpeedTableB[c];
    return s_rampSpeedTableA[c];
}

// The hint under the racer and the place it belongs to (face index, or cell + 0x8000).
static int HintUnderRacer(const Player* p, int* ref) {
    *ref = 0;
    // On a surface, the place is the face index and the hint comes from the surface table.
    // Otherwise it is the terrain grid cell (cell 0 when there is no grid index) offset by 0x8000,
    // so a face and a cell with the same number give different refs. Any lookup out of range gives
    // hint 0.
    if (p->overSurface == 1) {
        if (!g_trackSurfaceData || p->hitSurfaceIdx < 0 || p->hitSurfaceIdx >= g_terSurfaceCount)
            return 0;
        int64_t face = static_cast<int64_t>(g_trackSurfaceData[p->hitSurfaceIdx].faceBase) + p->hitEdgeIdx;
        if (!g_aiGridSurface || face < 0 || face >= AI_SURFACE_HINT_BYTES)
            return 0;
        *ref = static_cast<int>(face);
        return g_aiGridSurface[face];
    }
    int cell = 0;
    if (g_terGridIndex) {
        cell = TerrainGridCell(p->posX, p->posZ);
        if (cell < 0) {
            *ref = 0x8000;
            return 0;
        }
    }
    *ref = cell + 0x8000;
    if (!g_aiGridGround || cell >= AI_GROUND_HINT_BYTES)
        return 0;
    return g_aiGridGround[cell];
}

// Records the current position as the respawn point and restarts the stuck timer. RespawnTurn
// treats an all-zero point as no checkpoint, so a point exactly at the origin reads as none.
static void SetCheckpoint(Player* p, int segment) {
    p->respawnX = p->posX;
    p->respawnY = p->posY;
    p->respawnZ = p->posZ;
    p->ring.stuckTimer = 0;
    p->ring.respawnSegment = static_cast<int16_t>(segment);
}

// wallPresence 6 marks that a turn was ordered this tick. TrackSurfaceAI checks it right after
// ApplyHint to add the linger drift; both wall timers are cleared.
static void TurnOrder(Player* p, int yaw) {
    p->wallIgnoreTimer = 0;
    p->recoverTimer = 0;
    p->ring.wallPresence = 6;
    p->targetYaw = static_cast<int16_t>(yaw & ANGLE_MASK);
}

// Air time is scaled by (256 - speedField) / 256. Example: speedField 128 and time 34 give 17, so
// a faster racer gets less.
static void AirTimeFromHint(Player* p, int time) {
    p->physicsFlags = 1;
    p->aiAirAbilityTimer = static_cast<int16_t>((256 - p->speedField) * time / 256);
}

// Step 7 of the driver: what the hint under the racer asks for.
static void ApplyHint(Player* p, int h, int newRef) {
    int backwards = p->directionFlip != 0;
    int grounded = p->groundedFlag != 0;
    int c = CharIndex(p);
    int hi = h >> 4;
    if (h < 16) {
        // Hint 8 on its own acts only for the Oska character driving forwards, on a new place,
        // when the random byte is above 192.
        if (h == 8) {
            int b = RandomRingByte();
            if (newRef && b > 192 && c == CHAR_OSKA && !backwards) {
                p->physicsFlags2 = 8;
                p->physicsFlags = 0;
            }
            return;
        }
        // Other hints with bit 3 fire only on a new place and when the byte is at most 32. The
        // byte is drawn on every call that reaches here, even when the place is not new.
        if (h & 8) {
            int b = RandomRingByte();
            if (!newRef || b > 32)
                return;
        }
        if (((h >> 2) & 1) != (backwards ? 1 : 0) || (h & 3) == 0)
            return;
        int kind = h & 3;
        if (kind == 1) {
            AirTimeFromHint(p, 0);
        } else if (kind == 2) {
            AirTimeFromHint(p, s_rampSpeedTableB[c]);
        } else if (g_trackId == TRACK_KORBEL_FACTORY && p->aiSegmentIdx == 0) {
            p->groundedFlag = 0;
            p->physicsFlags = 0;
            p->airTimer = 1;
            p->velY = -0x3C000;
            p->aiAirAbilityTimer = 0;
            p->velX = backwards ? -207110 : 207110;
            p->velZ = -3186;
        } else if (g_trackId == TRACK_KORBEL_FACTORY) {
            AirTimeFromHint(p, s_rampSpeedTableC[c]);
        } else if (g_trackId == TRACK_VESPIN_RUIN) {
            p->groundedFlag = 0;
            p->airTimer = 1;
            p->velY = -81920;
            p->velZ = 0;
            p->aiAirAbilityTimer = 0;
            p->physicsFlags = 0;
            p->physicsFlags2 = 0x10;
            p->velX = backwards ? -287110 : 287110;
        } else {
            AirTimeFromHint(p, s_rampSpeedTableB[c]);
        }
        return;
    }
    switch (hi) {
    case 1:
        if (!backwards && grounded)
            TurnOrder(p, (h & 15) * 256);
        break;
    // Backwards, a heading gains 8 sixteenths, a half turn: 0x23 backwards gives heading 11, yaw
    // 2816. Cases 6 and 7 instead shift a backwards heading by four sixteenths, down and up
    // respectively.
    case 2:
        if (backwards && grounded)
            TurnOrder(p, ((h + 8) & 15) * 256);
        break;
    case 3:
        if (grounded)
            TurnOrder(p, (backwards ? (h + 8) & 15 : h & 15) * 256);
        break;
    case 4:
        // The segment switches to the low nibble only when no respawn is under way and the route
        // has that segment. Phase 1 makes this racer's next RespawnTurn run the reset.
        if (p->ring.respawnPhase == 0 && AiSegmentWaypoints(h & 15, nullptr) > 0) {
            p->ring.respawnPhase = 1;
            p->aiSegmentIdx = h & 15;
        }
        if (newRef)
            SetCheckpoint(p, h & 15);
        break;
    case 5:
        if (newRef)
            SetCheckpoint(p, h & 15);
        break;
    case 6:
        if (grounded)
            TurnOrder(p, (backwards ? (h - 4) & 15 : h & 15) * 256);
        break;
    case 7:
        if (grounded)
            TurnOrder(p, (backwards ? (h + 4) & 15 : h & 15) * 256);
        break;
    case 15:
        if (grounded)
            TurnOrder(p, (backwards ? (h + 8) & 15 : h & 15) * 256);
        if (newRef)
            SetCheckpoint(p, p->aiSegmentIdx);
        break;
    default: {   // 8..14: re-sync with the route
        // Re-sync example: h = 0x85 gives waypoint 10 forwards and 4 backwards, then wrapped into
        // the segment, so 10 in an 8-waypoint segment gives 2. The distance restarts at 200 here,
        // against 2000 after a respawn.
        int w = 2 * (h & 0x7F) - (backwards ? 6 : 0);
        int count = AiSegmentWaypoints(p->aiSegmentIdx, nullptr);
        if (count > 0)
            w = ((w % count) + count) % count;
        p->waypointIdx = w;
        ResetPlayerToWaypoint(p);
        p->steerState = 0;
        p->modelCharId = 0;
        p->aiAccumDist = 200;
        ClearRing(p);
        p->aiAccel = p->speedModifier;
        break;
    }
    }
}

// Steps back one waypoint within the remembered segments; 0 when the ring holds nothing
// further back.
static int StepBackWaypoint(Player* p) {
    // First moves within the tail entry, down when forwards and up when backwards. Past its end,
    // it moves the tail to the entry before and lands on that entry's far end. It refuses when the
    // tail entry belongs to another segment, or when the entry before is slot 0, the head, empty,
    // or a segment without waypoints.
    WaypointRing& r = p->ring;
    int t = r.tail & RING_MASK;
    if (r.segId[t] != p->aiSegmentIdx)
        return 0;
    int F = r.wpBase[t];
    int N = r.wpCount[t];
    if (p->directionFlip == 0) {
        if (p->waypointIdx > F) {
            p->waypointIdx--;
            return 1;
        }
    } else if (p->waypointIdx < F + N - 1) {
        p->waypointIdx++;
        return 1;
    }
    int prev = (t - 1) & RING_MASK;
    if (prev == 0 || prev == (r.head & RING_MASK) || r.segId[prev] == SEGMENT_ID_EMPTY ||
        r.wpCount[prev] == 0 || AiSegmentWaypoints(r.segId[prev], nullptr) <= 0)
        return 0;
    r.tail = prev;
    p->aiSegmentIdx = r.segId[prev];
    p->waypointIdx = p->directionFlip == 0 ? r.wpBase[prev] + r.wpCount[prev] - 1 : r.wpBase[prev];
    return 1;
}

// Interpolated point of a waypoint line at lane factor f (world x, z in track units).
static void LanePoint(const AiWaypoint* w, int f, int64_t* x, int64_t* z) {
    *x = w->x1 + (static_cast<int64_t>(w->x2) - w->x1) * f / 256;
    *z = -(w->z1 + (static_cast<int64_t>(w->z2) - w->z1) * f / 256);
}

// Step 12: moves the steering point along the route by the distance the driver has run.
static void UpdateSteeringPoint(Player* p) {
    // Each pass takes the line from the current waypoint to the next one at the racer's lane
    // factor. The next waypoint comes from a look-ahead AdvanceTrackSegment whose tail change is
    // undone; its other ring changes stay. The pass then spends aiAccumDist, held in 1/256 track
    // units, against the line's length L. Example: for a line from (0,0) to (30,40), L = 50; 60 *
    // 256 moves on one waypoint keeping 10 * 256, while 25 * 256 stops with the point at (15, 20).
    if (!g_waypointDataBase || !g_segmentOffsetTable)
        return;
    int64_t dx = 0, dz = 0;
    int L = 1;
    int steppedBack = 0;
    int haveLine = 0;
    for (int pass = 0; pass < STEER_POINT_PASSES; pass++) {
        int first = 0;
        int count = AiSegmentWaypoints(p->aiSegmentIdx, &first);
        if (count <= 0 || p->waypointIdx < 0 || p->waypointIdx >= count)
            return;
        p->segWaypointCount = count;
        uint32_t s2 = static_cast<uint32_t>(p->aiSegmentIdx);
        int32_t w2 = p->waypointIdx;
        int32_t savedTail = p->ring.tail;
        AdvanceTrackSegment(p, &s2, &w2);
        p->ring.tail = savedTail;
        int first2 = 0;
        int count2 = AiSegmentWaypoints(static_cast<int>(s2), &first2);
        if (first + p->waypointIdx > AI_WAYPOINT_COUNT - 1 || count2 <= 0 || w2 < 0 || w2 >= count2 ||
            first2 + w2 > AI_WAYPOINT_COUNT - 1)
            return;
        const AiWaypoint* A = &g_waypointDataBase[first + p->waypointIdx];
        const AiWaypoint* B = &g_waypointDataBase[first2 + w2];
        int f = p->laneFactor;
        int64_t ax, az, bx, bz;
        LanePoint(A, f, &ax, &az);
        LanePoint(B, f, &bx, &bz);
        p->waypointX = static_cast<int32_t>(ax);
        p->waypointZ = static_cast<int32_t>(az);
        p->waypointY = A->y;
        dx = bx - ax;
        dz = bz - az;
        float len = std::sqrt(static_cast<float>(dx * dx + dz * dz));
        // L keeps 24 bits and is at least 1, so the final division never divides by zero.
        L = static_cast<int>(len) & 0xFFFFFF;
        if (L == 0)
            L = 1;
        haveLine = 1;
        // After a step back, this pass credits the length of the earlier line just found, so the
        // negative distance becomes a place on that line.
        if (steppedBack) {
            p->aiAccumDist = AddSat(p->aiAccumDist, L * 256);
            steppedBack = 0;
        }
        if (p->aiAccumDist < 0) {
            p->lapCounter--;
            if (!StepBackWaypoint(p)) {
                // Nothing remembered further back: hold at this waypoint.
                p->aiAccumDist = 0;
                break;
            }
            steppedBack = 1;
        } else if ((p->aiAccumDist >> 8) >= L) {
            p->lapCounter++;
            uint32_t seg = static_cast<uint32_t>(p->aiSegmentIdx);
            int32_t wp = p->waypointIdx;
            // distanceAccum grows only when the advance counts as new ground. lapCounter counts
            // every waypoint stepped, and goes down on steps back.
            if (AdvanceTrackSegment(p, &seg, &wp) == 1)
                p->distanceAccum = AddSat(p->distanceAccum, L * 256);
            p->aiSegmentIdx = static_cast<int32_t>(seg);
            p->waypointIdx = wp;
            p->aiAccumDist -= L * 256;
        } else {
            break;
        }
    }
    if (!haveLine)
        return;
    int64_t along = p->aiAccumDist >> 8;
    p->waypointX = static_cast<int32_t>(p->waypointX + dx * along / L);
    p->waypointZ = static_cast<int32_t>(p->waypointZ + dz * along / L);
}

// Step 2: keeps clear of a computer racer just ahead in the same segment.
static void AvoidRacerAhead(Player* p) {
    if (g_raceType == RACE_SPECIAL) {
        p->aiSteerTarget = 128;
        return;
    }
    // Only computer slots, from 1 up, are checked. The first one in the same segment one to four
    // waypoints ahead in the driving direction moves the lane target to 128 plus a shared bias.
    // The counter is shared across all racers and reset to 8, so the bias changes sign after every
    // nine crowded ticks.
    for (int i = 1; i < PLAYER_RACE_SLOTS && i < g_numPlayers; i++) {
        Player* o = RaceSlot(i);
        if (!o || o == p || o->aiSegmentIdx != p->aiSegmentIdx)
            continue;
        int gap = p->directionFlip ? p->waypointIdx - o->waypointIdx : o->waypointIdx - p->waypointIdx;
        if (gap >= 1 && gap <= 4) {
            p->aiSteerTarget = static_cast<int16_t>(g_avoidanceBias + 128);
            if (--g_avoidanceCounter < 0) {
                g_avoidanceCounter = 8;
                g_avoidanceBias = -g_avoidanceBias;
            }
            break;
        }
    }
}

// Steps 9 and 10: progress towards the steering point, stall and recovery.
static void CheckProgress(Player* p) {
    // modelCharId serves as a distance counter: the unsigned shift and 16-bit wrap add aiSpeed /
    // 256 with its sign, so aiSpeed -512 subtracts 2. While steerState is 0, the racer's position
    // is the reference. d is how much nearer the steering point the racer is than that reference,
    // in squared track units.
    p->modelCharId = static_cast<uint16_t>(p->modelCharId + (static_cast<uint32_t>(p->aiSpeed) >> 8));
    int oldState = p->steerState;
    if (p->steerState == 0) {
        p->lapCheckX = p->posX >> 12;
        p->lapCheckZ = p->posZ >> 12;
    }
    int64_t rx = p->posX >> 12, rz = p->posZ >> 12;
    int64_t toSteer = Sq(rx - p->waypointX) + Sq(rz - p->waypointZ);
    int64_t d = Sq(static_cast<int64_t>(p->lapCheckX) - p->waypointX) + Sq(static_cast<int64_t>(p->lapCheckZ) - p->waypointZ) - toSteer;
    if (p->wallIgnoreTimer != 0)
        p->wallIgnoreTimer--;
    // The recovery timer is cancelled once more than 800000 of distance has been run. When it runs
    // out, the driver restarts from the newest ring entry with its counters zeroed and walls
    // ignored for 120 ticks.
    if (p->recoverTimer != 0) {
        p->recoverTimer--;
        if (static_cast<int64_t>(p->distanceAccum) + p->aiAccumDist > 800000) {
            p->recoverTimer = 0;
        } else if (p->recoverTimer == 0) {
            WaypointRing& r = p->ring;
            p->aiAccel = p->speedModifier;
            p->steerState = 0;
            r.tail = r.head;
            int h = r.head & RING_MASK;
            if (r.segId[h] != SEGMENT_ID_EMPTY && r.wpCount[h] != 0 && AiSegmentWaypoints(r.segId[h], nullptr) > 0) {
                p->aiSegmentIdx = r.segId[h];
                p->waypointIdx = p->directionFlip == 0 ? r.wpBase[h] + r.wpCount[h] - 1 : r.wpBase[h];
            }
            p->wallIgnoreTimer = 120;
            p->distanceAccum = 0;
            p->lapCounter = 0;
            p->modelCharId = 0;
            p->aiAccumDist = 0;
        }
    }
    // Progress means being nearer by more than 200 (65736 from state 2) while within about 346
    // track units of the point (119999 squared). It resets the driver to accelerating.
    if (d > (oldState >= 2 ? 65736 : 200) && toSteer <= 119999) {
        p->aiAccel = p->speedModifier;
        p->lapCounter = 0;
        p->modelCharId = 0;
        p->steerState = 0;
    }
    int16_t counter = static_cast<int16_t>(p->modelCharId);
    // Stall: when accelerating and the counter passes the stall threshold, the driver reverses
    // with its brake acceleration. State 0 becomes 1 and starts a 150-tick recovery if none is
    // running; state 2 becomes 3. Reversing drives the counter down: below -449, state 1
    // accelerates again as state 2, and below -749 everything returns to state 0.
    if (p->aiAccel == p->speedModifier && counter > p->stallThreshold) {
        if (p->steerState == 0) {
            p->steerState = 1;
            if (p->recoverTimer == 0) {
                p->recoverTimer = 150;
                p->distanceAccum = 0;
            }
        } else if (p->steerState == 2) {
            p->steerState = 3;
        }
        p->aiAccel = -p->aiBrakeAccel;
    }
    if (counter < -449 && p->steerState == 1) {
        p->steerState = 2;
        p->aiAccel = p->speedModifier;
    }
    if (counter < -749) {
        p->steerState = 0;
        p->aiAccel = p->speedModifier;
    }
}

// Step 11: the driver's speed and the distance run along the route.
static void UpdateDriverSpeed(Player* p) {
    // Speed moves by aiAccel and is clamped to plus or minus the cap (a negative cap counts as 0),
    // then added to the route distance. On a gate path (gatePathPos above 2) that addition is
    // replaced. The distance becomes the value before plus 256 times the length of the gate vector
    // at gatePathPos, and position 3 starts from zero with a cleared ring.
    int64_t speed = static_cast<int64_t>(p->aiSpeed) + p->aiAccel;
    int64_t cap = p->maxSpeedCap < 0 ? 0 : p->maxSpeedCap;
    speed = speed > cap ? cap : speed < -cap ? -cap : speed;
    p->aiSpeed = static_cast<int32_t>(speed);
    int32_t before = p->aiAccumDist;
    p->aiAccumDist = AddSat(p->aiAccumDist, p->aiSpeed);
    if (p->gatePathPos > 2) {
        if (p->gatePathPos == 3) {
            ClearRing(p);
            p->aiAccel = p->speedModifier;
            before = 0;
        }
        int step = p->gatePathPos;
        int64_t add = 0;
        if (g_gateWaypointPtr && step + 1 < 3 * g_gateWaypointCount) {
            int64_t gx = g_gateWaypointPtr[step];
            int64_t gz = g_gateWaypointPtr[step + 1];
            add = static_cast<int64_t>(std::sqrt(static_cast<float>(gx * gx + gz * gz))) * 256;
        }
        p->aiAccumDist = AddSat(before, add);
    }
    // Loop mode replaces the speed just added with speedModifier / 16: speedModifier 4500 runs 281
    // per tick.
    if (p->loopMode == 1)
        p->aiAccumDist = AddSat(p->aiAccumDist, static_cast<int64_t>(p->speedModifier >> 4) - p->aiSpeed);
}

void TrackSurfaceAI(Player* p) {
    if (!p)
        return;
    // Finished racers only have their recovery and wall timers cleared; the rest of the driver is
    // skipped.
    if (p->finishState != 0) {
        p->recoverTimer = 0;
        p->wallIgnoreTimer = 0;
        return;
    }
    // 1. Wobble and lane.
    unsigned oldCounter = p->wobbleCounter;
    p->wobbleCounter = static_cast<uint16_t>(oldCounter + 1);
    // Only every 16th sine entry is used, so the wobble repeats every 256 ticks. The current lane
    // moves one step a tick toward its target, and a target already reached drifts one step a tick
    // back to 127.
    p->aiWobbleSin = static_cast<int16_t>(g_sinTable[(oldCounter * 16) & 0xFF0]);
    if (p->aiSteerCurrent < p->aiSteerTarget)
        p->aiSteerCurrent++;
    else if (p->aiSteerCurrent > p->aiSteerTarget)
        p->aiSteerCurrent--;
    else if (p->aiSteerTarget > 127)
        p->aiSteerTarget--;
    else if (p->aiSteerTarget < 127)
        p->aiSteerTarget++;
    // 2, 3. Lane target and factor.
    AvoidRacerAhead(p);
    // The lane factor is the current lane plus the wobble shifted down by 9, kept within 64-192.
    // That places the driver between a quarter and three quarters along each waypoint line.
    p->laneFactor = static_cast<int16_t>(ClampInt(p->aiSteerCurrent + (p->aiWobbleSin >> 9), 64, 192));

    // 4. Waypoint flags near the steering point.
    int64_t fx = (static_cast<int64_t>(p->posX) - static_cast<int64_t>(p->waypointX) * 4096) >> 16;
    int64_t fz = (static_cast<int64_t>(p->posZ) - static_cast<int64_t>(p->waypointZ) * 4096) >> 16;
    // Positions are in 4096ths of a track unit, so the shift leaves units of 16 track units. The
    // check passes within about 45 such units, about 724 track units, of the steering point. Flags
    // are bits 8-10 of linkWaypoint, and the air time is scaled by the global factor rather than
    // by speedField.
    if (fx * fx + fz * fz <= 2047) {
        const AiWaypoint* w = g_waypointDataBase ? SegmentWaypoint(p->aiSegmentIdx, p->waypointIdx) : nullptr;
        int flags = w ? (static_cast<uint16_t>(w->linkWaypoint) >> 8) & 7 : 0;
        if (flags) {
            p->physicsFlags = 1;
            p->physicsFlags2 = 0;
            p->aiAirAbilityTimer = static_cast<int16_t>((256 - g_aiSpeedFactor) * WaypointFlagTime(p, flags) / 256);
        }
    }

    // 5, 6. Hint under the racer and the wall-steer drift.
    int ref = 0;
    int h = HintUnderRacer(p, &ref);
    int16_t ref16 = static_cast<int16_t>(ref);
    int newRef = ref16 != p->lastSurfaceRef;
    // While the racer stays on the same hinted place, wallSteerDir grows away from zero by 8 a
    // tick. Past 4095 it becomes the 0x4000 marker, which then stays because the next step again
    // passes 4095. Any other tick resets it to -1 or +1 at random.
    if (h != 0 && !newRef) {
        int v = p->wallSteerDir > 0 ? p->wallSteerDir + 8 : p->wallSteerDir - 8;
        if (v > 4095 || v < -4095)
            v = 0x4000;
        p->wallSteerDir = static_cast<int16_t>(v);
    } else {
        p->wallSteerDir = static_cast<int16_t>((RandomRingByte() & 2) - 1);
    }

    // 7, 8. What the hint asks for; a turn order drifts once the racer lingers.
    p->ring.wallPresence = 0;
    ApplyHint(p, h, newRef);
    p->lastSurfaceRef = ref16;
    // wallPresence was cleared before ApplyHint, so it is set only when a turn was ordered this
    // tick. Beyond 240, the excess drifts the ordered yaw: wallSteerDir 300 adds 60. The marker
    // instead ignores walls for two ticks.
    if (p->ring.wallPresence != 0) {
        if (p->wallSteerDir == 0x4000)
            p->wallIgnoreTimer = 2;
        else if (p->wallSteerDir > 240)
            p->targetYaw = static_cast<int16_t>((p->targetYaw + p->wallSteerDir - 240) & ANGLE_MASK);
        else if (p->wallSteerDir < -240)
            p->targetYaw = static_cast<int16_t>((p->targetYaw + p->wallSteerDir + 240) & ANGLE_MASK);
    }

    // 9-12. Progress, speed and the steering point.
    CheckProgress(p);
    // The order of these calls matters. CheckProgress sets aiAccel, UpdateDriverSpeed turns it
    // into route distance, and UpdateSteeringPoint spends that distance. The new steering point is
    // what the next tick's progress and flag checks measure against.
    UpdateDriverSpeed(p);
    UpdateSteeringPoint(p);
}
