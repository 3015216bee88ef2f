// Character renderer: the racers' jointed, lit and animated models, their ground shadows,
// the glowing parts and the tail, in the race and on the podium and credits screens.
#pragma once

#include <cstdint>

struct Player;
struct TrackObject;

// Depth bias that keeps a racer in front of the ground it stands on (depth buffer only).
#define CHAR_DEPTH_BIAS 32
// The racer's sphere centre and model origin lie this far above its feet (35 units, 20.12).
#define CHAR_CENTRE_RAISE 0x23000

// Vertex numbers (relative to the model's first vertex) of the four tail segments of model 1.
extern const int g_tailFaceMap[4][12];

// Every racer of the current viewport with its shadow and effects.
void RenderAllCharacterModels(int numPlayers);
// One racer from the current camera; returns the number of polygons drawn.
int RenderCharacterD3D(Player* player);
// The racer's ground shadow.
void SetupCharacterShadowQuad(Player* player);
// Copies the lighting phase of the racer's heading into its model's vertex colours.
void UpdateVertexLightingPhase(Player* player);
// Speed-dependent glow of models 5, 7 and 8.
void AnimateCharacterGlow(Player* player);
// A rigid menu model at a fixed camera-space position (offsets and depth in units), turned by
// angleA, rotation and angleC; a non-zero scale divides the model's coordinates.
void Draw3DModelD3D(int xOffset, int yOffset, int zBase, int angleA, int rotation, int angleC,
                    TrackObject* objPtr, int scale);
// A racer's animated model at a fixed camera-space placement: offsets in units, three angles
// (C, D, E) for the placement; used by the podium and the credits.
void RenderCharacterOnPodium(int xOff, int yOff, int zOffset, int angleC, int angleD, int angleE,
                             Player* player);
void RenderCharacterCredits(int angleA, int angleB, int zOffset, int angleC, int angleD, int angleE,
                            Player* player);
// The racer body's rotation for a heading, roll and pitch (row-major, 4096 = 1); the balloons
// turn the same way.
void CharacterBodyMatrix(int heading, int roll, int pitch, int out[9]);
