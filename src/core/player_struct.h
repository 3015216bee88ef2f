// The racer record shared by input, physics, rules, renderers, sound and the network code.
//
// Units: positions are 32-bit fixed point with 12 fraction bits (4096 = one track unit),
// the Y axis points down (smaller is higher; posY is clamped to 0 when it comes out
// positive), velocities are the same units per tick, angles are 12-bit (mask 0xFFF),
// forward for yaw t is (sin t, cos t) in x and z, surface normals are 16-bit with 4096 as
// unit length ("up" is (0, -4096, 0)), timers count ticks.
//
// Nothing stores a whole record in a file or packet; other modules address fields by name
// and the offsets below are checked at compile time so the layout cannot drift silently.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLAYER_RECORDS 10
#define PLAYER_RACE_SLOTS 5
#define WAYPOINT_RING_SIZE 16
#define WAYPOINT_RING_EMPTY 255

// Recent route segments of a computer racer (indices used modulo 16).
struct WaypointRing {
    int32_t head;
    int32_t tail;
    int16_t stuckTimer;
    int16_t respawnSegment;
    int16_t wallPresence;
    int16_t respawnPhase;
    int16_t wpBase[WAYPOINT_RING_SIZE];
    uint8_t segId[WAYPOINT_RING_SIZE];   // WAYPOINT_RING_EMPTY = empty
    uint8_t wpCount[WAYPOINT_RING_SIZE];
};

// A segment history with nothing in it: the driver takes up its route afresh.
inline void EmptyWaypointRing(WaypointRing* r) {
    r->head = 0;
    r->tail = 0;
    r->segId[0] = WAYPOINT_RING_EMPTY;
}

// Unused by this system; kept so the record keeps its size.
struct RotMatrix3x3 {
    int32_t m[11];
};

struct Player {
    // Pose and motion.
    int32_t posX, posY, posZ;
    int32_t anglePitch, angleYaw, angleRoll;
    int16_t ringCount;
    int16_t reserved0;
    int32_t animFrameCode;
    int32_t prevPosX, prevPosY, prevPosZ;
    int32_t velX, velY, velZ;
    int32_t groundHeight;
    int16_t lapCountInit;
    int16_t dynamicSpeedMode;   // 0 land, 1 water, 0x8000 transient "not over track"
    int32_t collisionResult;
    int16_t sinkGraceTimer;
    int16_t reserved1;
    int32_t forwardSpeed, lateralSpeed;

    // Race progress and timing.
    int32_t trackProgress;   // compared unsigned
    int32_t lap1Time, lap2Time, lap3Time;   // low 24 bits 60ths, top byte flags
    int16_t racePosition;
    int16_t lapsCompleted;
    int16_t lapCrossFlag;
    int16_t lapSector;
    int16_t itemEffectId;
    int16_t itemResponseTimer;
    int32_t progressHighWater;
    int16_t wrongWayTimer;
    int16_t reserved2;

    // Ground, air and water state.
    int32_t yOffset;
    int16_t brakeCounter;
    int16_t skidDir;
    int16_t moveMode;   // smoothed heading
    int16_t groundedFlag;
    int16_t jumpButtonState;
    int16_t jumpCounter;
    int16_t gatePathPos;
    int16_t gateTrailLen;
    int16_t gatePathEnd;
    int16_t abilityTimer;
    int16_t abilityRefused;
    int16_t itemEffectState;
    int16_t spinDashState;
    int16_t invincTimer;
    int16_t loopIndex;
    int16_t airTimer;
    int16_t animId, prevAnimId;
    int16_t walkCycleAccum;
    int16_t loopMode;
    int32_t collisionLayer;
    int32_t hitSurfaceIdx, hitEdgeIdx;
    int16_t overSurface, prevOverSurface;
    int16_t surfNormX, surfNormY, surfNormZ;
    int16_t wallContact;
    int32_t loopRow;
    int32_t loopLocalX, loopLocalZ;
    int32_t pitchCombo;
    int32_t loopVelX, loopVelZ;
    int16_t yawDelta;
    int16_t softWallHit;
    int16_t slopeYawDrift;
    int16_t reserved4;
    int32_t savedVelocity;
    int16_t sfxTrigger;   // -1 none
    int16_t renderEnabled;
    int16_t charId;
    int16_t abilityState;
    int32_t itemHeightMod, effectYMod;
    int16_t rampLaunched;
    int16_t displayCharId;
    int32_t animFrameIdx;
    int32_t animAdvanced;
    int32_t footShadowSlot;
    int16_t gateTrailShown;
    int16_t reserved5;
    int32_t collisionCount;
    int32_t renderState;   // high half expression, low half ticks left
    int32_t netActive, netConnected;

    // Computer driver state (zeroed as one block from paramMaxSpeed to modelCharId).
    int32_t paramMaxSpeed, paramAccel, paramFriction, paramDrag;
    int16_t targetYaw;
    int16_t lockOnCounter;
    int32_t aiSegmentIdx, waypointIdx;
    int32_t aiAccumDist;
    int32_t aiSpeed, aiAccel;
    int32_t respawnX, respawnY, respawnZ;
    int32_t waypointX, waypointY, waypointZ;
    int32_t lapCheckX, lapCheckZ;
    int32_t lapCounter;
    int32_t segWaypointCount;
    WaypointRing ring;
    int32_t distanceAccum;
    int32_t maxSpeedCap;
    int16_t stallThreshold;
    int16_t wallSteerDir;   // 0x4000 = give up and hold
    uint16_t speedField;
    int16_t lastSurfaceRef;
    uint16_t speedModifier;
    int16_t aiBrakeAccel;
    int16_t finishState;
    int16_t turnTimer, turnRateLimit;
    int16_t speedCategory;
    int16_t aiSteerCurrent, aiSteerTarget;
    int16_t aiWobbleSin;
    uint8_t directionFlip;
    uint8_t reserved6;
    int16_t steerState;
    int16_t laneFactor;
    uint16_t wobbleCounter;
    int16_t recoverTimer;
    int16_t aiAirAbilityTimer;
    uint8_t physicsFlags, physicsFlags2;
    uint16_t wallIgnoreTimer;
    uint16_t modelCharId;   // progress stall counter of the driver

    RotMatrix3x3 charRot;
    RotMatrix3x3 boneRot;
    int32_t reservedTail[16];
};

// Ten records; a race uses 0..4 (humans first, the time-attack ghost in record 1).
extern Player* g_playerBase;

// Index of a record in the table (the key of the per-racer side tables), or -1.
int PlayerIndex(const Player* p);
// Record i (0..9), or NULL outside the table.
Player* PlayerAt(int i);

// A record with no racer in it: every field zero except the sound request and the playing
// animation (-1: none), and the record's animation stream pointer cleared.
void ResetPlayerRecord(Player* player);

// Slot set-up of a racer already placed on the grid: clears its motion, progress and
// effect state, arms the start-line flag and gives it the character (CHAR_PEXO for an id
// outside 0..9).
void InitPlayerSlot(Player* player, int charId);
