// Screen fades (the iris wipe).
#pragma once

// The fade state and its constants are declared in core/kelvax_globals.h (the network
// code starts a fade-out when a peer is lost).
#include "core/kelvax_globals.h"

// Every frame while a fade runs (race loop and screens).
void UpdateFade();
// Starts a fade-out to black at the given speed.
void StartFadeOut(int speed);
// Draws the iris when the level is below 0.
void RenderFadeOverlay();
// One quadrilateral of the iris at a depth.
void RenderIrisQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                    float depth);
