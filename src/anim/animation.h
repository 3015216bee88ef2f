// Character animation: frame files, the per-character animation streams, the per-racer
// animation state machine, face expressions and foot-shadow placement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vertex_struct.h"

#define ANIM_ID_COUNT 18
#define ANIM_FRAME_RECORD_INTS 6
// Frame records of all ten characters together (six ints each).
#define ANIM_FRAME_CAP 32768
#define ANIM_RACER_SLOTS 10
// Frames every generated character carries; the stream table uses frames 1..this.
#define CHAR_ANIM_FRAMES 116

// Animation ids.
enum AnimId {
    ANIM_RUN = 0, ANIM_JUMP_BALL = 1, ANIM_STAND = 2, ANIM_LEAN_RIGHT = 3, ANIM_LEAN_LEFT = 4,
    ANIM_RUN_BACK = 5, ANIM_WIN = 6, ANIM_LOSE = 7, ANIM_LEAN_RIGHT_RELEASE = 8,
    ANIM_LEAN_LEFT_RELEASE = 9, ANIM_CHARGE = 10, ANIM_CHARGE_RELEASE = 11, ANIM_SPRINT = 12,
    ANIM_ABILITY = 13, ANIM_SKID = 14, ANIM_FALL = 15, ANIM_SPRUNG = 16, ANIM_IDLE = 17
};

// A stream of int16 codes: 1-4095 frame f (model frame f - 1); >= 4096 frame code & 0xFFF
// with footstep n = code >> 12; -1, L loop back L - 1 codes before the -1; -2, L show the
// code L - 1 places before the -2 and end the animation.
struct AnimStream {
    const int16_t* codes;   // null when the animation is absent
    int len;
};

struct CharAnimTable {
    AnimStream streams[ANIM_ID_COUNT];
    int count;
};

// Per-character stream tables (set by InitAnimData; null = no animation for the character).
extern const CharAnimTable* g_charAnimTables[10];
// Current stream position per racer record (the next code to read), null when none.
// Slot set-up clears it; the state machine then restarts the racer's stream.
extern const int16_t* g_animDataPtrs[ANIM_RACER_SLOTS];
// Frame records: offset x, y, z and angles a3, a4, a5 per limb and frame.
extern int32_t g_animFrameData[ANIM_FRAME_CAP][ANIM_FRAME_RECORD_INTS];
extern int g_animFrameTotal;
// Foot-shadow shape (W, H, D) per character.
extern const int g_charBBoxDims[10][3];

// Start-up: the animation files of the ten characters.
void LoadCharacterAnimations();
// Appends one animation file (int32 header, then 24-byte records) to character charId.
int LoadAnimationData(const char* filename, int charId);
// The same on bytes in memory; the one log line about a bad file names name (null: memory).
int LoadAnimationImage(const uint8_t* data, size_t len, int charId, const char* name = nullptr);
// Sets animFrameBase and loads the character's files in order.
void LoadCharAnims(int charId, const char* const* files, int count);
// Start-up: points g_charAnimTables at the built-in stream table.
void InitAnimData();
// Highest frame number (1-based) the built-in streams of a character use.
int GetCharAnimFrameUse(int charId);
// Frame record for limb `limb` of frame `frame` of a character, or null when not loaded.
const int32_t* GetAnimFrameRecord(int charId, int frame, int limb);

// The racer fields the state machine reads and writes (named as in the racer record).
struct AnimRacer {
    int charId;
    int animId, prevAnimId;
    int walkCycleAccum;
    int animFrameCode, animFrameIdx, animAdvanced;
    int sfxTrigger;
    int forwardSpeed, lateralSpeed, velY;
    int skidDir, brakeCounter, spinDashState, abilityState;
    int gatePathPos, groundedFlag, yOffset, dynamicSpeedMode;
    int racePosition, finishState;
    int topSpeed;   // the character table's top speed
};

// Once per tick per racer record 0-4: picks the animation and steps its stream.
void TickAnimState(int playerIndex, AnimRacer* r);
// Steps the racer's stream without choosing an animation (credits screen).
void AdvanceAnimStream(int playerIndex, AnimRacer* r);
// Points a racer's stream at the start of animation animId of character charId
// (the next id's stream when it is absent); clears it when there is none.
void SetAnimStream(int playerIndex, int charId, int animId);
// Raw code of the frame the racer shows (>= 8192: one foot down, 4096-8191: the other),
// 0 when none; the foot-shadow spawner reads it.
int GetAnimFootCode(int playerIndex);
// Codes of the current stream consumed so far (0 when none).
int AnimStreamConsumed(int playerIndex);

// Face expression e (bits 16-23 of the racer's renderState) onto character charId's model.
void ApplyFaceExpression(int charId, int expression, int pageCharacters, int pagePlayer01);

// Foot-shadow corners for one racer.
struct FootShadowInput {
    int charId;
    int posX, posY, posZ, groundHeight;
    int angleYaw, pitchCombo;
    int normX, normY, normZ;   // loop cell normal on a loop, else the surface normal
};
// Fills the four corner records (posX/Y/Z) and the control words (x, y, z, 100).
void BuildFootShadowCorners(const FootShadowInput* in, int mode, SrcVertex corners[4],
                            int32_t ctrl[4]);

// Record k of face list `list` (0-3) of a character: polygon (relative to polyStart), page
// flag (1 = PLAYER01) and the (u, v) texels of UV slots 0-3. 0 when there is none.
int GetFaceListRecord(int charId, int list, int k, int* face, int* flag, uint8_t uv[8]);
