// Smoothing of remote racers between the states that arrive for them.
#pragma once

#include <cstdint>

// One recorded pose of a remote racer.
struct NetSnap {
    int posX, posY, posZ;
    int anglePitch, angleYaw, angleRoll, pitchCombo;
    uint32_t recvTimeMs;
    int valid;
};

// Network game start: every pose forgotten.
void NetInterpReset();
// Right after a remote racer's state was decoded into its record (indices above 4 ignored).
void NetInterpRecord(int playerIdx);
// Race frame, after the simulation step; nothing outside a network game.
void NetInterpApply();
// The 12-bit angle a moved towards b the shorter way by alpha_q12 / 4096.
int lerp_angle12(int a, int b, int alpha_q12);
// Tests: the two poses and the interval kept for racer i (0..4).
const NetSnap* NetInterpCurrent(int i);
const NetSnap* NetInterpPrevious(int i);
uint32_t NetInterpInterval(int i);
