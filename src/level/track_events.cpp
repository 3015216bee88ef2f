// The per-track sequences of the track world: spinner sparkles, CITY's slot-machine reels
// and knock-down objects, RUIN's collapse, and FACTORY's loose objects, lifts, smoke, ring
// dispenser and proximity door.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/track_anim.h"
#include "level/track_objects.h"
#include "level/track_world.h"
#include "physics/ground_collision.h"
#include "render/gl/texture.h"
#include "sound/sound.h"
#include "track/moving_platforms.h"
#include "track/track_load.h"
#include "anim/model_load.h"

// Reel state shared by UpdateSlotMachineReels and ResetTrackWorldState. It holds a frame counter,
// a state with one stopped bit per reel (7 means all stopped, 8 means holding), and each reel's
// position, speed and target.
SlotReels g_slotReels;
// One entry per loose FACTORY object. It holds the position in 1/256 units of the pivot (pivot =
// pos >> 8), the speeds and spin, and the settled, rested, onTrack and bob fields used by
// MoveLooseObject.
LooseObject g_factoryObjState[LOOSE_OBJECT_COUNT];

namespace {

// The word sets below take this pointer and index further words from it, e.g. base + KD_BOUNCES.
int32_t* Word(int w) {
    return &g_sharedStateBlock[w];
}

// 0 without a player array; otherwise the player count clamped to 0..5.
int RacerCount() {
    if (!g_playerBase)
        return 0;
    return g_numPlayers < 0 ? 0 : g_numPlayers > 5 ? 5 : g_numPlayers;
}

// The next free effect record of the track (0-59; 60-63 are the shots).
CollectEffect* NextEffectSlot() {
    // A cursor outside 0..59 restarts at slot 0. Cursor 59 hands out slot 59 and wraps to 0, so
    // slots are reused in turn without checking whether they are still in use.
    int slot = g_effectSlotCursor;
    if (slot < 0 || slot > 59)
        slot = 0;
    g_effectSlotCursor = slot >= 59 ? 0 : slot + 1;
    return &g_collectEffectBuf[slot];
}

// Fills the fields that smoke and sparkles share, leaving position, accelY and type to the caller.
void SetEffectLook(CollectEffect* e, int halfW, int lifetime, int sprite, int frameW, int size, int uvY) {
    e->velX = e->velY = e->velZ = 0;
    e->halfW = static_cast<int16_t>(halfW);
    e->lifetime = static_cast<int16_t>(lifetime);
    e->spriteId = static_cast<int16_t>(sprite);
    e->timer = 0;
    e->animEnd = 64;
    e->animFrameW = e->animFrameH = static_cast<int16_t>(frameW);
    e->billboardSize = static_cast<int16_t>(size);
    e->animDiv = 16;
    e->uvBaseX = 0;
    e->uvBaseY = static_cast<uint8_t>(uvY);
    e->tpage = static_cast<uint8_t>(g_tpageCharBase);
    e->uvSpan = 16;
}

// ---- CITY knock-down objects --------------------------------------------------------------

enum { KD_FLIGHT, KD_SPEED_X, KD_SPEED_H, KD_SPEED_Z, KD_SPIN, KD_ACC_X = 7, KD_ACC_Z, KD_BOUNCES };

// Words base+1 to 3 take the racer's x and z speed with no vertical speed, and 4 to 6 a random
// spin per angle. Words 7 and 8 take the pivot's x and z times 4096, giving the flight position 12
// fraction bits.
void LaunchKnockDown(int obj, int base, const Player* p) {
    TrackObject* o = TrackSceneryAt(obj, "knock-down object");
    if (!o)
        return;
    int32_t* w = Word(base);
    w[KD_FLIGHT] = 1;
    w[KD_SPEED_X] = p->velX;
    w[KD_SPEED_H] = 0;
    w[KD_SPEED_Z] = p->velZ;
    w[KD_BOUNCES] = 0;
    for (int k = 0; k < 3; k++)
        w[KD_SPIN + k] = Random() / 128 - 128;
    w[KD_ACC_X] = Wrap32(static_cast<int64_t>(o->pivot[0]) * 4096);
    w[KD_ACC_Z] = Wrap32(static_cast<int64_t>(o->pivot[2]) * 4096);
}

// Does nothing until LaunchKnockDown sets the flight word, or when the object is gone.
void FlyKnockDown(int obj, int base) {
    int32_t* w = Word(base);
    if (!w[KD_FLIGHT] || !TrackSceneryPresent(obj))
        return;
    TrackObject* o = &g_objectStructArray[obj];
    w[KD_ACC_X] = Wrap32(static_cast<int64_t>(w[KD_ACC_X]) + w[KD_SPEED_X]);
    w[KD_ACC_Z] = Wrap32(static_cast<int64_t>(w[KD_ACC_Z]) + w[KD_SPEED_Z]);
    // Example: pivot x 100 starts the sum at 409600, and an x speed of 8192 moves the object 2
    // units per frame until the 49/50 decay slows it.
    o->pivot[0] = w[KD_ACC_X] >> 12;
    o->pivot[2] = w[KD_ACC_Z] >> 12;
    o->pivot[1] = Wrap32(static_cast<int64_t>(o->pivot[1]) + w[KD_SPEED_H]);
    // Once it drops below -512 the object is hidden. Its flight word stays set, so this check
    // repeats each frame.
    if (o->pivot[1] < -512) {
        o->flags = -1;
        return;
    }
    w[KD_SPEED_X] = static_cast<int32_t>(static_cast<int64_t>(w[KD_SPEED_X]) * 49 / 50);
    w[KD_SPEED_Z] = static_cast<int32_t>(static_cast<int64_t>(w[KD_SPEED_Z]) * 49 / 50);
    // Up to three bounces happen at height 9 or less. Each sets the height to 10, reverses the
    // vertical speed at two thirds (-30 becomes 20), and re-rolls the spin in proportion to the
    // impact. After the third bounce the object falls through.
    if (o->pivot[1] <= 9 && w[KD_BOUNCES] <= 2) {
        int s = std::abs(w[KD_SPEED_H]) / 10;
        for (int k = 0; k < 3; k++)
            w[KD_SPIN + k] = s * (Random() / 1024 - 16);
        w[KD_BOUNCES]++;
        o->pivot[1] = 10;
        w[KD_SPEED_H] = -(w[KD_SPEED_H] * 2) / 3;
    }
    // Gravity of 1 unit per frame, applied after any bounce.
    w[KD_SPEED_H]--;
    for (int k = 0; k < 3; k++)
        o->rotation[k] = static_cast<int16_t>((o->rotation[k] + w[KD_SPIN + k]) & ANGLE_MASK);
    // The drawn position follows the pivot.
    for (int k = 0; k < 3; k++)
        o->position[k] = o->pivot[k];
}

// ---- RUIN collapse --------------------------------------------------------------------------

struct CollapseSet {
    // door is the trigger door, word the timer word, and step the turn per frame in angle units.
    int door, word, step;
    int objects[4];   // the pieces that turn: first angle -, third +, third -, first +
};
const CollapseSet s_collapses[2] = {{0, TAW_COLLAPSE_0, 12, {786, 991, 993, 994}},
                                    {1, TAW_COLLAPSE_1, 18, {789, 995, 996, 997}}};

// The timer waits at 0 for the door, then counts 1 to 150 and stops there. The sound plays at 50,
// pieces tip from 51 to 119 and are hidden at 120, so frames 121 to 150 only count.
void RunCollapse(const CollapseSet& c) {
    int32_t* timer = Word(c.word);
    if (*timer == 0) {
        if (!TrackDoorOpen(c.door))
            return;
        *timer = 1;
    } else if (*timer < 150) {
        (*timer)++;
    } else {
        return;
    }
    if (*timer == 50)
        PlaySoundEffect(36, 0, 0);
    TrackObject* o[4];
    for (int k = 0; k < 4; k++)
        o[k] = TrackSceneryAt(c.objects[k], "collapsing piece");
    if (*timer >= 51 && *timer <= 119) {
        // Each piece tips over away from the others.
        const int axis[4] = {0, 2, 2, 0}, sign[4] = {-1, 1, -1, 1};
        for (int k = 0; k < 4; k++)
            if (o[k])
                o[k]->rotation[axis[k]] =
                    static_cast<int16_t>((o[k]->rotation[axis[k]] + sign[k] * c.step) & ANGLE_MASK);
        // Example at timer 100: k is 15, so each piece rises 15 units that frame and slides 7
        // outward along its own axis.
        if (*timer > 85) {
            int k = *timer - 85;
            for (TrackObject* p : o)
                if (p)
                    p->pivot[1] += k;
            if (o[0])
                o[0]->pivot[2] -= k / 2;
            if (o[1])
                o[1]->pivot[0] -= k / 2;
            if (o[2])
                o[2]->pivot[0] += k / 2;
            if (o[3])
                o[3]->pivot[2] += k / 2;
        }
    }
    if (*timer == 120)
        for (TrackObject* p : o)
            if (p)
                p->flags = -1;
}

// ---- FACTORY --------------------------------------------------------------------------------

#define LOOSE_FLOOR 0x2000

// Loose object k is scenery object LOOSE_OBJECT_FIRST + k.
TrackObject* LooseObjectAt(int k) {
    return TrackSceneryAt(LOOSE_OBJECT_FIRST + k, "loose object");
}

// A first angle of 0 marks a loose object that has not been launched. Launching sets it to 1, and
// MoveLooseObject never writes 0 back.
void LaunchLooseObject(const Player* p) {
    int best = -1;
    int64_t bestD = 0;
    for (int k = 0; k < LOOSE_OBJECT_COUNT; k++) {
        TrackObject* o = LooseObjectAt(k);
        if (!o || o->rotation[0] != 0)
            continue;
        // Player positions carry 12 fraction bits and are shifted down to pivot units before the
        // squared distance.
        int64_t dx = static_cast<int64_t>(o->pivot[0]) - (p->posX >> 12);
        int64_t dz = static_cast<int64_t>(o->pivot[2]) - (p->posZ >> 12);
        int64_t d = dx * dx + dz * dz;
        if (best < 0 || d < bestD)
            best = k, bestD = d;
    }
    // When every object is already moving, object 0 is thrown again.
    if (best < 0)
        best = 0;
    TrackObject* o = LooseObjectAt(best);
    if (!o)
        return;
    uint8_t b[8];
    StreamReadRecord(b, sizeof(b));
    int w[4];
    for (int k = 0; k < 4; k++)
        w[k] = b[2 * k] | (b[2 * k + 1] << 8);
    LooseObject& s = g_factoryObjState[best];
    memset(&s, 0, sizeof(s));
    for (int k = 0; k < 3; k++)
        s.pos[k] = Wrap32(static_cast<int64_t>(o->pivot[k]) * 256);
    s.speed[1] = 6400;
    // Horizontal speed is a random value from -2048 to 2047 plus an eighth of the racer's speed;
    // vertical speed starts at 6400 upward.
    s.speed[0] = (w[0] & 0xFFF) + (p->velX >> 3) - 2048;
    s.speed[2] = (w[1] & 0xFFF) + (p->velZ >> 3) - 2048;
    s.spin[0] = w[2] - 128;
    s.spin[1] = (w[3] & 0xFF) - 128;
    o->rotation[0] = 1;
}

// The first angle of a crate come to rest flat on the floor.
int SettleAngle(int a) {
    // Works on the angle as a signed 16-bit value and never returns 0, which would mark the object
    // as not launched. Example: 100 becomes -1898, and the byte step below then yields 150.
    a = static_cast<int16_t>(a);
    if (a >= 1 && a <= 831)
        a -= 1998;
    else if (a > 831)
        a = a - 2098 > 831 ? a - 2098 : 832;
    else if (a < -832)
        a = a - 1998 < -831 ? a - 1998 : -832;
    else if (a == -832)
        a = -2880;
    else
        a = -832;
    a = (a & 0xFF) | ((a & 0xFF00) + 0x800);
    a = static_cast<int16_t>(a);
    return a == 0 ? 1 : a;
}

void MoveLooseObject(int k) {
    TrackObject* o = LooseObjectAt(k);
    if (!o || o->rotation[0] == 0)
        return;
    LooseObject& s = g_factoryObjState[k];
    int moved = 0;
    for (int axis : {0, 2}) {
        // Horizontal motion stops once a speed is 256 or less in size; until then each frame keeps
        // 31/32 of it.
        if (std::abs(s.speed[axis]) > 256) {
            s.speed[axis] = s.speed[axis] * 31 / 32;
            s.pos[axis] = Wrap32(static_cast<int64_t>(s.pos[axis]) + s.speed[axis]);
            moved = 1;
        }
    }
    int oldSpeed = s.speed[1];
    s.speed[1] -= 256;
    // Fires only on a frame where a small bounce had zeroed the vertical speed at floor height.
    if (oldSpeed == 0 && s.pos[1] == LOOSE_FLOOR && !s.settled) {
        // Once, as it comes to rest: it lies on one of its faces.
        o->rotation[0] = static_cast<int16_t>(SettleAngle(o->rotation[0]));
        s.settled = 1;
    }
    // With no horizontal motion the vertical speed is zeroed, so an object still above the floor
    // stays at its height.
    if (!moved) {
        s.speed[1] = 0;
        if (!s.rested) {
            // The surface check runs once, on the first frame the object stops.
            s.rested = 1;
            s.onTrack = static_cast<int16_t>(IsOnTrackSurface(static_cast<float>(o->pivot[0]),
                                                              static_cast<float>(o->pivot[2])));
            s.bob = 2048;
        }
        if (!s.onTrack && g_weatherType != WEATHER_SNOW) {
            // Afloat: it bobs on the water.
            s.pos[1] = ((CosA(s.bob) >> 10) + 48) * 256;
            s.bob = (s.bob + 100) & ANGLE_MASK;
        }
    } else {
        int32_t h = Wrap32(static_cast<int64_t>(s.pos[1]) + s.speed[1]);
        if (s.speed[1] < 0 && h <= LOOSE_FLOOR - 1) {
            s.pos[1] = LOOSE_FLOOR;
            // Example: landing at speed -2000 gives a bounce of 1128, above 767, so the object
            // goes up again with a fresh spin. Landing at -1000 gives 628, and it stays down.
            int bounce = (256 - s.speed[1]) / 2;
            s.speed[1] = bounce;
            if (bounce > 767) {
                uint8_t b[4];
                StreamReadRecord(b, sizeof(b));
                s.spin[0] = bounce * (b[0] - 128) / 4096;
                s.spin[1] = bounce * (b[1] - 128) / 4096;
            } else {
                s.speed[1] = 0;
            }
        } else {
            s.pos[1] = h;
        }
        o->rotation[1] = static_cast<int16_t>((o->rotation[1] + s.spin[1]) & ANGLE_MASK);
        int a = (o->rotation[0] + s.spin[0]) & ANGLE_MASK;
        // The first angle skips 0 so the object keeps its launched mark.
        o->rotation[0] = static_cast<int16_t>(a == 0 ? 1 : a);
    }
    // Pivots follow the state with 8 fraction bits dropped.
    for (int a = 0; a < 3; a++)
        o->pivot[a] = s.pos[a] >> 8;
}

void EmitSmoke() {
    uint8_t b[4];
    StreamReadRecord(b, sizeof(b));
    CollectEffect* e = NextEffectSlot();
    // x and z each get a random 0 to 127 units (times 256) beyond fixed bases, and the puff rises
    // under accelY -128.
    e->posX = (b[0] & 0x7F) * 256 + 0x22C00;
    e->posY = -92160;
    e->posZ = (b[2] & 0x7F) * 256 + 1457152;
    e->accelY = -128;
    SetEffectLook(e, 16, 40, 528, 5, 72, 80);
    e->type = 1;   // a free slot's type is whatever it held before; the puff is an ordinary sprite
}

// One lift sequence: the door opens, the timer runs to 50, then the lift rides on speed
// until it settles at its end height.
struct LiftDef {
    // dx moves the lift on each riding frame, floor is the height where it bounces, endHeight is
    // where it stops, and uvAt49 turns on the door-picture change.
    int door, timerWord, speedWord, obj, dx, floor, endHeight, uvAt49;
};
// Entry 0 uses the TAW_LIFT1 words and entry 1 the TAW_LIFT0 words.
const LiftDef s_lifts[2] = {{1, TAW_LIFT1_TIMER, TAW_LIFT1_SPEED, 777, -5, 153, 154, 1},
                            {0, TAW_LIFT0_TIMER, TAW_LIFT0_SPEED, 781, 8, -1, 0, 0}};

void RunLift(const LiftDef& l) {
    int32_t* timer = Word(l.timerWord);
    int32_t* speed = Word(l.speedWord);
    // Waits at 0 for the door; opening starts the count at 1 with an initial speed of 40.
    if (*timer == 0) {
        if (!TrackDoorOpen(l.door))
            return;
        *timer = 1;
        *speed = 40;
    }
    if (*timer >= 1 && *timer <= 49) {
        (*timer)++;
        // At 49, polygons 99, 100, 103 and 104 of object 783 move 64 texture pixels along u and
        // onto page 2.
        if (*timer == 49 && l.uvAt49) {
            for (int k : {0, 1, 4, 5}) {
                int poly = TrackObjectPolygon(783, 99 + k, "lift door picture");
                TrackPolygon p;
                if (poly < 0 || !ReadStorePolygon(poly, &p))
                    continue;
                for (auto& uv : p.uv)
                    uv[0] += 64 << 16;
                p.tpage = 2;
                WriteStorePolygon(poly, &p);
            }
        }
        // The frame the count reaches 50 plays the sound and returns, so riding begins on the next
        // frame.
        if (*timer == 50)
            PlaySoundEffect(14, 0, 0);
        return;
    }
    if (*timer != 50)
        return;
    TrackObject* o = TrackSceneryAt(l.obj, "lift");
    if (!o)
        return;
    o->pivot[0] += l.dx;
    o->pivot[1] += *speed;
    int old = *speed;
    *speed = old - 1;
    // Below the floor while falling, the speed becomes half the reversed old speed, so -20 becomes
    // 10. When that is 1 or less, the timer goes to 51, the lift is fixed at endHeight and the
    // sequence ends.
    if (o->pivot[1] <= l.floor && *speed < 0) {
        *speed = (1 - old) / 2;
        if (*speed <= 1) {
            *timer = 51;
            o->pivot[1] = l.endHeight;
        }
    }
}

// The top of a lift as a platform: the lift turns with the emerald on it, so its footprint is
// the disc of the model's widest reach around the pivot, and its top the highest vertex near
// that reach (a pick-up standing in the middle is not floor). 0 when the lift is not there.
int LiftPlatform(int idx, MovingPlatform* out) {
    if (!TrackSceneryPresent(idx) || !g_vertexArrayBase)
        return 0;
    const TrackObject& o = g_objectStructArray[idx];
    if (o.kind != OBJKIND_ANIMATED || o.firstVertex < 0 || o.vertexCount <= 0)
        return 0;
    int end = std::min(VERTEX_STORE_SIZE, o.firstVertex + o.vertexCount);
    int64_t reach = 0;
    for (int v = o.firstVertex; v < end; v++) {
        const SrcVertex& sv = g_vertexArrayBase[v];
        int64_t r = static_cast<int64_t>(sv.posX) * sv.posX + static_cast<int64_t>(sv.posZ) * sv.posZ;
        reach = std::max(reach, r);
    }
    // No spread, or an out-of-range reach, yields no platform.
    if (reach <= 0 || reach > (int64_t{1} << 40))
        return 0;
    int64_t top = INT64_MIN;
    for (int v = o.firstVertex; v < end; v++) {
        const SrcVertex& sv = g_vertexArrayBase[v];
        int64_t r = static_cast<int64_t>(sv.posX) * sv.posX + static_cast<int64_t>(sv.posZ) * sv.posZ;
        // r*64 >= reach*49 keeps the vertices at 7/8 of the widest reach or more, since 7/8
        // squared is 49/64. The widest vertex always qualifies, so top always gets set.
        if (r * 64 >= reach * 49)
            top = std::max(top, static_cast<int64_t>(sv.posY));
    }
    out->object = idx;
    out->centerX = o.pivot[0];
    out->centerZ = o.pivot[2];
    out->radiusSq = reach;
    // Model heights are offset by the pivot height.
    out->top = Wrap32(top + o.pivot[1]);
    return 1;
}

void RunRingDispenser() {
    // Only the racer at g_raceOrder[5] is tested, and only when it indexes a present racer.
    int r = g_raceOrder[5];
    if (r < 0 || r >= RacerCount())
        return;
    const Player* p = &g_playerBase[r];
    int64_t x = p->posX >> 12, y = p->posY >> 12, z = p->posZ >> 12;
    int64_t d = (7309 - x) * (7309 - x) + (-y - 944) * (-y - 944) + (-z - 3829) * (-z - 3829);
    // The squared distance in pivot units must be at most 0x6BFFF (442367), a radius of about 665.
    if (d > 0x6BFFF)
        return;
    int i = g_particleIdx;
    if (i < 0 || i >= RING_CHASE_COUNT)
        i = 0;
    const int32_t ring[8] = {1871104, -241664, -989184, 0, -4096, 4096, 300, -1};
    // The ring record goes into the cursor slot, replacing what was there, and the cursor wraps at
    // RING_CHASE_COUNT. One ring is added per call while the racer stays in range.
    memcpy(g_ringChaseArray[i], ring, sizeof(ring));
    g_ringChaseTarget[i] = r;
    g_particleIdx = (i + 1) % RING_CHASE_COUNT;
}

}   // namespace

void ResetTrackWorldState() {
    // Every reel restarts from position 0x400000 with zero speed, state and counter.
    memset(&g_slotReels, 0, sizeof(g_slotReels));
    for (int32_t& p : g_slotReels.pos)
        p = 0x400000;
    memset(g_factoryObjState, 0, sizeof(g_factoryObjState));
    g_triggeredObjectPtr = nullptr;
    g_p2CollectionCount = 0;
    // The lower level under FACTORY's gate passes beneath it: only racers on the gate's own
    // layer or above may enter.
    g_gateMinLayer = 0;
    if (g_trackId == TRACK_KORBEL_FACTORY && TrackSceneryPresent(780)) {
        const TrackObject& gate = g_objectStructArray[780];
        // The height query starts 64 units past the gate's pivot height, scaled by 4096 and
        // negated. The range check keeps that value representable before it is narrowed to 32
        // bits.
        int64_t fromY = -(static_cast<int64_t>(gate.pivot[1]) + 64) * 4096;
        if (fromY > INT32_MIN && fromY < INT32_MAX) {
            QueryTerrainHeight(Wrap32(static_cast<int64_t>(gate.pivot[0]) * 4096),
                               Wrap32(static_cast<int64_t>(gate.pivot[2]) * 4096), static_cast<int32_t>(fromY));
            // The layer is taken only when the query found a valid surface; otherwise the minimum
            // stays 0.
            if (g_qtSurfIdx >= 0 && g_qtSurfIdx < g_terSurfaceCount && g_trackSurfaceData)
                g_gateMinLayer = g_trackSurfaceData[g_qtSurfIdx].layer;
        }
    }
}

void SpawnOneParticle(int obj) {
    uint8_t b[6];
    // The record is read before the object check, so the stream advances even when the spinner is
    // missing.
    StreamReadRecord(b, sizeof(b));
    TrackObject* o = TrackSceneryAt(obj, "spinner");
    if (!o)
        return;
    CollectEffect* e = NextEffectSlot();
    // (b & 0x7F) * 256 - 0x3F00 spans -16128 to 16384, spreading the sparkle from 63 units before
    // to 64 units past the pivot in x and z. y takes 0 to 31 units from the pivot height.
    e->posX = Wrap32(((b[0] & 0x7F) + static_cast<int64_t>(o->pivot[0])) * 256 - 0x3F00);
    e->posY = Wrap32(3840 - ((b[2] & 0x1F) + static_cast<int64_t>(o->pivot[1])) * 256);
    e->posZ = Wrap32(((b[4] & 0x7F) + static_cast<int64_t>(o->pivot[2])) * 256 - 0x3F00);
    e->accelY = 0;
    SetEffectLook(e, 32, 31, 0x0210, 8, 9, 96);
    e->type = 1;
}

void SpawnEffectParticles(int a, int b, int c) {
    const int objs[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        // Rates sit at TAW_RATE_A, +2 and +4. Each rate above SPINNER_REST_RATE drops by 2 per
        // call and makes one sparkle, so a rate 10 above rest yields sparkles on five calls.
        int32_t* rate = Word(TAW_RATE_A + 2 * k);
        if (*rate <= SPINNER_REST_RATE)
            continue;
        *rate -= 2;
        SpawnOneParticle(objs[k]);
    }
}

// Steps 256 per call and wraps at 0x10000, so 256 calls make a full cycle.
void StepModelRotation() {
    *Word(TAW_PHASE) = (*Word(TAW_PHASE) + 256) & 0xFFFF;
}

void UpdateSlotMachineReels() {
    // The reels start after counters 0, 30 and 60 and begin stopping at 150, 180 and 210.
    static const int start[3] = {0, 30, 60}, stop[3] = {150, 180, 210};
    static const int reelPoly[3] = {120, 121, 119};
    SlotReels& s = g_slotReels;
    s.counter++;
    if (s.state != 8) {
        for (int r = 0; r < 3; r++) {
            // A stopped reel keeps its bit until the hold ends.
            if ((s.state & (1 << r)) || s.counter <= start[r])
                continue;
            if (s.counter == stop[r]) {
                // Targets are whole multiples of 0x200000; the reel position wraps at 0xE00000,
                // seven such steps.
                s.target[r] = (Random() / 4682 + 1) << 21;
                s.pos[r] += s.vel[r];
            } else if (s.counter > stop[r]) {
                int32_t next = s.pos[r] + s.vel[r];
                // The reel stops only when it is at or below its target and the next step would
                // reach it. A target behind the reel is met after the position wraps.
                if (s.target[r] >= s.pos[r] && next >= s.target[r]) {
                    s.pos[r] = s.target[r];
                    s.state |= 1 << r;
                } else {
                    s.pos[r] = next;
                }
            } else {
                // Accelerates by 0x8000 per frame, up to 0x60000.
                s.vel[r] = s.vel[r] + 0x8000 < 0x60000 ? s.vel[r] + 0x8000 : 0x60000;
                s.pos[r] += s.vel[r];
            }
            if (s.pos[r] > 0xE00000)
                s.pos[r] -= 0xE00000;
        }
    }
    // With all three bits set, the reels hold for 90 frames, then everything resets for a new
    // spin.
    if (s.state == 7) {
        s.state = 8;
        s.counter = 0;
    } else if (s.state == 8 && s.counter > 90) {
        s.state = s.counter = 0;
        s.vel[0] = s.vel[1] = s.vel[2] = 0;
    }
    for (int r = 0; r < 3; r++) {
        TrackPolygon p;
        int poly = TrackObjectPolygon(696, reelPoly[r], "slot-machine reel");
        if (poly < 0 || !ReadStorePolygon(poly, &p))
            continue;
        // The visible window is 0x200000 tall and slides as pos grows; pos 0x400000 gives v
        // 0xA00000 and 0xBFFFFF. Reel 2 swaps its top and bottom.
        int32_t e = 0xE00000 - s.pos[r], f = 0xFFFFFF - s.pos[r];
        int32_t top = r == 2 ? e : f, bottom = r == 2 ? f : e;
        p.uv[0][1] = p.uv[1][1] = top;
        p.uv[2][1] = p.uv[3][1] = bottom;
        WriteStorePolygon(poly, &p);
    }
}

void UpdateKnockDownObjects() {
    for (int r = 0; r < RacerCount(); r++) {
        Player* p = &g_playerBase[r];
        if (p->softWallHit == 0)
            continue;
        // A racer hitting a soft wall sets its sound. Hit kind 2 launches object 1005, and any
        // other non-zero kind launches 892.
        p->sfxTrigger = 24;
        if (p->softWallHit == 2)
            LaunchKnockDown(1005, TAW_KNOCK_A, p);
        else
            LaunchKnockDown(892, TAW_KNOCK_B, p);
    }
    // Both objects fly each frame, whether or not a racer hit this frame.
    FlyKnockDown(1005, TAW_KNOCK_A);
    FlyKnockDown(892, TAW_KNOCK_B);
}

void UpdateRuinCollapse() {
    for (const CollapseSet& c : s_collapses)
        RunCollapse(c);
}

// Order matters: loose objects launch before they move, and the platforms are published last so
// they follow the lifts as moved this frame.
void UpdateFactoryWorld() {
    for (int r = 0; r < RacerCount(); r++) {
        Player* p = &g_playerBase[r];
        if (p->softWallHit == 0)
            continue;
        p->sfxTrigger = 24;
        LaunchLooseObject(p);
    }
    for (int k = 0; k < LOOSE_OBJECT_COUNT; k++)
        MoveLooseObject(k);
    RunLift(s_lifts[0]);
    // Smoke follows the TAW_LIFT1 timer, which belongs to s_lifts[0], once that lift is past its
    // opening count.
    if (*Word(TAW_LIFT1_TIMER) >= 50 && g_raceOrder[4] == 0)
        EmitSmoke();
    RunLift(s_lifts[1]);
    // No rings in time attack.
    if (g_raceType != RACE_TIMEATTACK)
        RunRingDispenser();
    PublishFactoryLifts();
}

void PublishFactoryLifts() {
    MovingPlatform list[2];
    int n = 0;
    // Absent lifts add no platform, so n ends between 0 and 2.
    for (const LiftDef& l : s_lifts)
        n += LiftPlatform(l.obj, &list[n]);
    PublishMovingPlatforms(list, n);
}

void ApplyFactoryDoorUVDeltas(int obj, int first, int du, int dv) {
    // Polygons at these offsets from first are rewritten. Each corner keeps its place inside a
    // 0x400000 square, and du and dv choose the square.
    for (int k : {0, 1, 3, 4, 6, 7, 9, 10}) {
        int poly = TrackObjectPolygon(obj, first + k, "proximity door");
        TrackPolygon p;
        if (poly < 0 || !ReadStorePolygon(poly, &p))
            continue;
        for (auto& uv : p.uv) {
            uv[0] = du + (uv[0] & 0x3FFFFF);
            uv[1] = dv + (uv[1] & 0x3FFFFF);
        }
        WriteStorePolygon(poly, &p);
    }
}

void UpdateFactoryProximityDoor() {
    // The door runs only when g_raceOrder[3] is 1.
    if (g_raceOrder[3] != 1)
        return;
    int near = -1, last = -1;
    // The first racer within squared distance 0x11FFFF is taken. last ends as that racer, or as
    // the final racer when none is near.
    for (int r = 0; r < RacerCount() && near < 0; r++) {
        const Player* p = &g_playerBase[r];
        int64_t x = p->posX >> 12, z = p->posZ >> 12;
        last = r;
        if ((-x - 7130) * (-x - 7130) + (3514 - z) * (3514 - z) <= 0x11FFFF)
            near = r;
    }
    int32_t* step = Word(TAW_PROX_DOOR);
    int before = *step;
    // The step climbs to at most 3 while someone is near and falls to 0 when nobody is. The sound
    // plays on leaving 0 for the near racer, and on leaving 3 for last.
    if (near >= 0 && before <= 2) {
        *step = before + 1;
        if (before == 0)
            g_playerBase[near].sfxTrigger = 33;
    } else if (near < 0 && before >= 1) {
        *step = before - 1;
        if (before == 3 && last >= 0)
            g_playerBase[last].sfxTrigger = 33;
    } else {
        // An unchanged step leaves the pictures as they are.
        return;
    }
    static const int32_t deltas[4][2] = {{0, 0x800000}, {0, 0xC00000}, {0x400000, 0x800000}, {0x400000, 0xC00000}};
    // Step 1 picks square (0, 0xC00000), and step 3 picks (0x400000, 0xC00000).
    int s = *step & 3;
    ApplyFactoryDoorUVDeltas(788, 18, deltas[s][0], deltas[s][1]);
    ApplyFactoryDoorUVDeltas(789, 26, deltas[s][0], deltas[s][1]);
}
