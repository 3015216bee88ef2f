// The front-end screen skeleton: every screen owns the thread until a choice is made,
// fading in, looping at 30 frames per second and fading out, and returns a result code.
// The choices travel to the main flow in the race-state globals, never as arguments.
#pragma once

#include <cstdint>

#include "core/kelvax_types.h"
#include "input/input_words.h"

// Result codes shared by every screen are in core/kelvax_types.h (SCREEN_RESULT_EXIT -1,
// _BACK 0, _ATTRACT 12345, _QUIT 99999); other values are the screen's own choices.

// Word of g_sharedStateBlock that holds the result a screen will return.
#define SCREEN_RESULT_WORD 99

// The front-end input byte (g_inputBits): bits as the screens read them.
#define MENU_BACK 0x01
#define MENU_CONFIRM_A 0x02
#define MENU_CONFIRM_B 0x04
#define MENU_CONFIRM (MENU_CONFIRM_A | MENU_CONFIRM_B)
#define MENU_START 0x08
#define MENU_UP 0x10
#define MENU_DOWN 0x20
#define MENU_LEFT 0x40
#define MENU_RIGHT 0x80

// Seconds without an accepted input before a menu answers SCREEN_RESULT_ATTRACT.
#define MENU_IDLE_SECONDS 30
// Music track of the menus.
#define MENU_MUSIC_TRACK 5

// Key-state codes the screens test directly.
#define KEY_CODE_ESCAPE 1
#define KEY_CODE_RETURN 0x1C
#define KEY_CODE_F1 59

// Bits of g_inputBits that went down this frame (edges of the front-end byte).
extern int g_inputBitsPressed;

// Tests: called every pass right after the input is read (they set g_inputBits, the key table
// or the per-player words), and after the screen has drawn, before the flip (to read pixels).
// NULL in the game. The argument is g_totalFrames.
extern void (*g_screenInputHook)(int frame);
extern void (*g_screenDrawHook)(int frame);

// Skeleton step 1: logs the name, resets the frame counter, result word -1, fade in from
// black at fadeSpeed, idle clock started.
void ScreenEnter(const char* name, int fadeSpeed);
// Step 2: events, the frame time, the screen's music (track <= 0: none), the fade. Returns 1
// when the fade-out has finished and the screen must return ScreenResult().
int ScreenBeginPass(int musicTrack);
// Step 3: ReadInput, the front-end byte's edges (Escape counts as back, Return as start),
// and the test hook.
void ScreenReadInput();
// 1 while no fade runs: only then does a screen react to input.
int ScreenInputAllowed();
// A choice: confirm sound, result stored, fade out. Back: back sound, 0. Cursor move sound.
void ScreenChoose(int result);
void ScreenBack();
void ScreenCursorMoved();
// Fade out with a result and no sound (time-outs, logos).
void ScreenLeave(int result);
// Restarts the idle clock (accepted input).
void ScreenResetIdle();
// Whole seconds since the idle clock started (absolute difference).
int ScreenIdleSeconds();
// Step 4: more than limitSeconds idle: back sound, SCREEN_RESULT_ATTRACT, fade out.
void ScreenIdleCheck(int limitSeconds);
// Step 5, first half: texture page states, a cleared frame, the iris when fading; then the
// frame the screen draws into. 0 when this frame is not drawn (g_screenDrawEvery): the screen
// then skips its drawing and ScreenDrawEnd.
int ScreenDrawBegin();
// Test-only: draw only the frames whose g_totalFrames is a multiple of this (1: every frame).
extern int g_screenDrawEvery;
// Step 5, second half: the waving background when asked, the test hook, flip.
void ScreenDrawEnd(int wavingBackground);
// Step 6: frame counters, frame cap.
void ScreenEndPass();
// A sliding value (cursors, sliders, colours): v moved by at most step towards target.
int ScreenSlideTowards(int v, int target, int step);
// The stored result (word 99 of g_sharedStateBlock).
int ScreenResult();

// Loads the screen's background: the front-end picture tinted, into g_uiTexPage. A missing
// picture is logged once per path and the screen draws without it.
void ScreenLoadBackground(int tintR, int tintG, int tintB);
// Loads a picture into a page; logs a missing or damaged file once per path. 1 when loaded.
int ScreenLoadPage(int tpage, const char* path);
// A texel rectangle of a page as a screen rectangle (virtual 640 x 480), nothing unless the
// page is ready. Colour 0xAARRGGBB.
void ScreenDrawPicture(int tpage, int x, int y, int w, int h, int u, int v, int uw, int vh, float depth,
                       uint32_t color);
// An untextured rectangle.
void ScreenDrawBox(int x, int y, int w, int h, float depth, uint32_t color);
