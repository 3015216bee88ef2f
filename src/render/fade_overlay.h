// Screen fades (the iris wipe).
#pragma once

#define FADE_NONE 0
#define FADE_IN 1
#define FADE_OUT 2
#define FADE_LEVEL_BLACK (-256)

// 0 idle, 1 fading in, 2 fading out; level 0 visible .. -256 black; speed per frame.
extern int g_fadeState;
extern int g_fadeLevel;
extern int g_fadeSpeed;

// Every frame while a fade runs (race loop and screens).
void UpdateFade();
// Starts a fade-out to black at the given speed.
void StartFadeOut(int speed);
// Draws the iris when the level is below 0.
void RenderFadeOverlay();
// One quadrilateral of the iris at a depth.
void RenderIrisQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                    float depth);
