// The front-end screen skeleton shared by every screen.
#include "ui/frontend.h"

#include <cstdlib>

#include "core/kelvax_globals.h"
#include "core/util.h"
#include "input/input_words.h"
#include "platform/frame_clock.h"
#include "platform/platform.h"
#include "render/fade_overlay.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/title_render.h"
#include "sound/music_sdl.h"
#include "sound/sound.h"

// Bits newly pressed this pass, set by ScreenReadInput from the masked menu byte.
int g_inputBitsPressed = 0;
// Optional hooks called with the frame count. The input hook may change g_inputBits before edges
// are taken; the draw hook runs last in each drawn frame.
void (*g_screenInputHook)(int frame) = nullptr;
void (*g_screenDrawHook)(int frame) = nullptr;
// Above 1, only every Nth frame is drawn; input and timing still run on every pass.
int g_screenDrawEvery = 1;

static int s_prevInputBits = 0;
static int s_idleStartSeconds = 0;

static int NowSeconds() {
    return static_cast<int>(g_frameClockNow() / 1000u);
}

void ScreenEnter(const char* name, int fadeSpeed) {
    DebugLog("%s\n", name ? name : "Screen");
    // Each screen starts with a frame count of 0, a default result of exit and a fade in from
    // black. A fade speed of 0 or less becomes 8.
    g_totalFrames = 0;
    g_sharedStateBlock[SCREEN_RESULT_WORD] = SCREEN_RESULT_EXIT;
    g_fadeState = FADE_IN;
    g_fadeLevel = FADE_LEVEL_BLACK;
    g_fadeSpeed = fadeSpeed > 0 ? fadeSpeed : 8;
    // Keys held when the screen opens (the confirm that chose it) are not a new press.
    s_prevInputBits = 0xFF;
    g_inputBitsPressed = 0;
    ScreenResetIdle();
}

int ScreenBeginPass(int musicTrack) {
    platform_pump_events();
    g_currentTime = static_cast<int>(g_frameClockNow());
    if (musicTrack > 0)
        UpdateCDPlayback(musicTrack);
    if (g_fadeState != FADE_NONE)
        UpdateFade();
    // True only when no fade is running and the level is at black or below. This is how a screen
    // loop learns its fade-out has finished and returns ScreenResult.
    return g_fadeState == FADE_NONE && g_fadeLevel <= FADE_LEVEL_BLACK;
}

void ScreenReadInput() {
    ReadInput();
    // Escape leaves every screen and Return starts, whatever the key maps say.
    if (InputKeyDown(KEY_CODE_ESCAPE))
        g_inputBits |= MENU_BACK;
    if (InputKeyDown(KEY_CODE_RETURN))
        g_inputBits |= MENU_START;
    // The forced Escape and Return bits are added before the hook and the 8-bit mask, so the hook
    // sees them and may clear them.
    if (g_screenInputHook)
        g_screenInputHook(g_totalFrames);
    g_inputBits &= 0xFF;
    g_inputBitsPressed = g_inputBits & ~s_prevInputBits;
    s_prevInputBits = g_inputBits;
}

int ScreenInputAllowed() {
    return g_fadeState == FADE_NONE;
}

// The result is stored now and read back by ScreenResult once ScreenBeginPass reports the fade-out
// over.
void ScreenLeave(int result) {
    g_sharedStateBlock[SCREEN_RESULT_WORD] = result;
    StartFadeOut(g_fadeSpeed > 0 ? g_fadeSpeed : 8);
}

void ScreenChoose(int result) {
    PlaySoundEffect(2, 0, 0);
    ScreenResetIdle();
    ScreenLeave(result);
}

void ScreenBack() {
    PlaySoundEffect(0, 0, 0);
    ScreenResetIdle();
    ScreenLeave(SCREEN_RESULT_BACK);
}

void ScreenCursorMoved() {
    PlaySoundEffect(1, 0, 0);
    ScreenResetIdle();
}

void ScreenResetIdle() {
    s_idleStartSeconds = NowSeconds();
}

int ScreenIdleSeconds() {
    // The absolute value keeps the idle time positive if the clock reads below the start.
    return std::abs(NowSeconds() - s_idleStartSeconds);
}

void ScreenIdleCheck(int limitSeconds) {
    // Idle time counts only while no fade runs; past the limit the screen leaves for the attract
    // cycle.
    if (g_fadeState != FADE_NONE || ScreenIdleSeconds() <= limitSeconds)
        return;
    PlaySoundEffect(0, 0, 0);
    ScreenLeave(SCREEN_RESULT_ATTRACT);
}

int ScreenDrawBegin() {
    // A skipped frame returns 0, and the caller must not call ScreenDrawEnd for it.
    if (g_screenDrawEvery > 1 && g_totalFrames % g_screenDrawEvery != 0)
        return 0;
    ProcessTpageStates();
    BeginFrame();
    R_ClearScreen();
    EndFrame();
    if (g_fadeLevel < 0)
        RenderFadeOverlay();
    // The clear and the fade overlay go in their own frame; ScreenDrawEnd closes the frame opened
    // here.
    BeginFrame();
    return 1;
}

void ScreenDrawEnd(int wavingBackground) {
    if (wavingBackground)
        RenderWavingMenuBackground();
    if (g_screenDrawHook)
        g_screenDrawHook(g_totalFrames);
    EndFrame();
    FlipD3D();
}

void ScreenEndPass() {
    g_totalFrames++;
    g_totalFrames2++;
    WaitForFrameCap();
}

// Moves v toward target by at most step without passing it. From 10 toward 44 by 4 gives 14; from
// 42 it gives 44.
int ScreenSlideTowards(int v, int target, int step) {
    if (v < target)
        return v + step > target ? target : v + step;
    if (v > target)
        return v - step < target ? target : v - step;
    return v;
}

int ScreenResult() {
    return g_sharedStateBlock[SCREEN_RESULT_WORD];
}

void ScreenLoadBackground(int tintR, int tintG, int tintB) {
    int tp = g_uiTexPage;
    if (tp < 0 || tp >= TPAGE_COUNT)
        return;
    if (!TpageAllocPixels(tp, 256, 256, 1))
        return;
    ClaimTpage(tp, 256, 256, TPAGE_READY);
    R_MarkTextureDirty(tp);
    TintBackgroundTPage(tintR, tintG, tintB);
}

int ScreenLoadPage(int tpage, const char* path) {
    if (tpage < 0 || tpage >= TPAGE_COUNT)
        return 0;
    return LoadTPageRGB(tpage, path);
}

void ScreenDrawPicture(int tpage, int x, int y, int w, int h, int u, int v, int uw, int vh, float depth,
                       uint32_t color) {
    // Pages that are not ready, hold no pixels or report zero size are skipped. The size turns
    // texels into texture coordinates: on a 256-wide page, u 35 with uw 34 spans 0.137 to 0.270.
    if (tpage < 0 || tpage >= TPAGE_COUNT || g_tpageStateArray[tpage] != TPAGE_READY ||
        !GL_TpageHasPixels(tpage))
        return;
    int pw, ph;
    TpageSize(tpage, &pw, &ph);
    if (pw <= 0 || ph <= 0)
        return;
    R_SetTexture(tpage);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_DrawQuad2D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                 static_cast<float>(y + h), static_cast<float>(u) / pw, static_cast<float>(v) / ph,
                 static_cast<float>(u + uw) / pw, static_cast<float>(v + vh) / ph, depth, color);
}

void ScreenDrawBox(int x, int y, int w, int h, float depth, uint32_t color) {
    R_DrawQuad2DSolid(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                      static_cast<float>(y + h), depth, color);
}
