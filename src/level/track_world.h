// Track world: the per-tick updates and the track triggers (spinners, tokens, emeralds, the
// warp gate), with the per-track sequences (CITY's reels and knock-down objects, RUIN's
// collapse, FACTORY's loose objects, lifts, smoke, ring dispenser and proximity door).
#pragma once

#include <cstdint>

#include "track/track_types.h"

// One trigger: the object, its radius in units, 1 to ignore height, and the response code.
struct TrackTrigger {
    int objIndex, radius, flat, response;
};
enum TriggerResponse {
    TRIG_NONE = 0,
    TRIG_SPINNER_A = 1,
    TRIG_SPINNER_B = 2,
    TRIG_SPINNER_C = 3,
    TRIG_GATE = 4,
    TRIG_TOKEN = 5,
    TRIG_EMERALD_1 = 6,
    TRIG_BALLOON = 7,
    TRIG_EMERALD_2 = 8
};
// Response modes of a racer: the first human, other humans and network peers, computer racers.
enum TriggerMode { TRIG_MODE_FIRST_HUMAN = 0, TRIG_MODE_OTHER_HUMAN = 1, TRIG_MODE_COMPUTER = 2 };

// Trigger table of a track (1-5), ended by objIndex -1; null for other ids.
const TrackTrigger* TrackTriggerTable(int trackId);
// The first entry whose present object lies within its radius of (x, y, z) (units, height
// up): g_triggeredObjectPtr becomes its object and its response is returned; 0 when none.
int ProcessTrackTriggers(const TrackTrigger* table, int x, int y, int z);
// What the trigger under racer r does to it (mode: TriggerMode).
void ProcessTrackTriggerResponse(const TrackTrigger* table, int r, int mode);
// Every racer that may set off triggers this tick, then the balloons.
void CheckCollectiblesAllPlayers(const TrackTrigger* table);

extern TrackObject* g_triggeredObjectPtr;
// Tokens taken by the other humans.
extern int g_p2CollectionCount;
// Lowest collision layer a racer must be on for FACTORY's gate: the layer of the ground under
// the gate, found at set-up (the lower level passes beneath it).
extern int g_gateMinLayer;

// CITY slot machine: reel positions, speeds and targets (16.16 texels on a 224-texel strip),
// the tick counter and the state (bits 0-2 reels done, 8 resting).
struct SlotReels {
    int32_t pos[3], vel[3], target[3];
    int counter, state;
};
extern SlotReels g_slotReels;
void UpdateSlotMachineReels();

// FACTORY loose objects 880-925.
#define LOOSE_OBJECT_FIRST 880
#define LOOSE_OBJECT_COUNT 46
struct LooseObject {
    int32_t pos[3];      // 24.8 units, height up
    int32_t speed[3];    // x, height, z
    int32_t spin[2];     // first and second angle rates
    int32_t bob;         // bob angle in water
    int16_t rested;      // 1 once it noted where it lies
    int16_t onTrack;
    int16_t settled;     // its angle was settled on the floor
};
extern LooseObject g_factoryObjState[LOOSE_OBJECT_COUNT];

// Sparkles of the spinners whose rates are above rest (objects a, b, c take them).
void SpawnEffectParticles(int a, int b, int c);
void SpawnOneParticle(int obj);
// FACTORY proximity door picture: polygons 0, 1, 3, 4, 6, 7, 9, 10 of the run from
// firstPolygon + first of object obj take u = du + (u & 0x3FFFFF), v = dv + (v & 0x3FFFFF).
void ApplyFactoryDoorUVDeltas(int obj, int first, int du, int dv);
// Word 0 + 256 per tick.
void StepModelRotation();

// Level set-up: reels, knock-down flights, loose objects and the gate layer.
void ResetTrackWorldState();

// Per-track sequences, called by the world update.
void UpdateKnockDownObjects();
void UpdateRuinCollapse();
void UpdateFactoryWorld();
void UpdateFactoryProximityDoor();
// The lifts' tops (while their objects show) as the moving platforms racers stand on; by
// UpdateFactoryWorld after the lifts moved, and by the set-up once the objects are placed.
void PublishFactoryLifts();
