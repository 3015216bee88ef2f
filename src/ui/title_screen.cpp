// The two logo screens and the title screen with its spinning logo and swinging banner.
#include "ui/screens.h"

#include <cstdlib>

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "persist/progress.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "render/logo_render.h"
#include "render/title_render.h"
#include "sound/music_sdl.h"
#include "sound/sound.h"
#include "ui/frontend.h"
#include "ui/racer_models.h"
#include "ui/text_draw.h"

// Seven colour presets of six 0..255 channel values each. DrawTitle takes the last three of the
// current row as the red, green and blue of the MIRROR text, and a press of left steps to the next
// row.
const int g_titleLogoColorPresets[7][6] = {
    {255, 255, 255, 255, 220, 60}, {255, 200, 80, 255, 120, 40},  {120, 220, 255, 40, 120, 255},
    {160, 255, 140, 40, 200, 80},  {255, 140, 220, 200, 60, 160}, {255, 255, 120, 255, 255, 255},
    {200, 200, 255, 120, 120, 200},
};
// Row of g_titleLogoColorPresets in use. TitleScreen wraps it at 7, and DrawTitle takes it modulo
// 7 again before indexing.
int g_titleLogoPreset = 0;

// Logo spin: angles and rates (yaw, pitch, roll) and the phase counter.
static int s_logoAngle[3];
// Amounts subtracted from each s_logoAngle every frame. Direction input clamps the first two to
// -48..48.
static int s_logoRate[3];
// 0 is free spin. A direction input sets it to 1, and it then counts frames: up to 128 the rates
// slide to zero, up to 384 the angles ease towards 0, and after that ResetLogoSpin returns to free
// spin.
static int s_logoPhase = 0;
// The angle that g_titleLogoAngle turns towards, at up to 64 per frame. It is 2048 normally and 0
// in mirror mode, and each mirror toggle adds 2048.
static int s_logoTargetAngle = 2048;
// One target per colour channel of the four banner corners: entry k is channel k % 3 of corner k /
// 3.
static int s_promptTarget[12];

// The five racers of the title, from the last drawn to the first: character, x in units.
static const int kTitleRacerChar[5] = {2, 3, 4, 5, 0};
// Screen offsets are these scaled by 512 / depth. At depth 1024, -500 lands at x = 320 - 250 = 70.
static const int kTitleRacerX[5] = {-500, -350, -200, -100, 0};
// At depth 1024 this puts the racers at y = 240 + 150 = 390.
#define TITLE_RACER_HEIGHT 300
// Advanced by 64 each title frame and wrapped with ANGLE_MASK.
static int s_titleRacerPhase = 0;

// Slots 0..4 get the characters of kTitleRacerChar in their idle animation. The phase restarts so
// the sway begins the same way on every entry.
static void PoseTitleRacers() {
    for (int i = 0; i < 5; i++)
        SetPlayerCharacter(i, kTitleRacerChar[i], ANIM_IDLE);
    s_titleRacerPhase = 0;
}

// Each racer sways on its spot and steps to and from the camera, each a little behind the next.
static void DrawTitleRacers() {
    // b leads a by 1280, so the step towards the camera is out of step with the sway.
    int a = s_titleRacerPhase, b = a + 1280;
    // Index 4 is drawn first and index 0 last. After each racer, a moves on by 768 for the next
    // one.
    for (int i = 4; i >= 0; i--) {
        int spin = -SinA(a) / 32;
        int depth = 1024 + SinA(b) / 256;
        a += 768;
        // b is taken again from the advanced a, so each racer keeps the 1280 lead.
        b = a + 1280;
        // Perspective divide: at depth 1024 an offset of -200 becomes x = 320 - 100 = 220. Nearer
        // (smaller) depths spread the racers wider.
        int sx = 320 + kTitleRacerX[i] * 512 / depth;
        int sy = 240 + TITLE_RACER_HEIGHT * 512 / depth;
        DrawRacerModel(i, sx, sy, depth, RACER_FACING + spin);
    }
}

// Loads the titles page into slot 0 and the named picture as the title texture, then runs frames
// until ScreenBeginPass reports the screen is over, returning 1.
static int LogoScreen(const char* name, const char* picture) {
    ScreenEnter(name, 12);
    g_uiTexPage = 1;
    ScreenLoadPage(0, "./BIN/TITLES/TITLES00.RAW");
    SetTitleTextureFile(picture);
    LoadTitleTextureD3D();
    g_fadeSpeed = 12;
    int start = ScreenIdleSeconds();
    for (;;) {
        if (ScreenBeginPass(0))
            return 1;
        ScreenReadInput();
        if (ScreenInputAllowed()) {
            int both = (g_inputBits & MENU_BACK) && (g_inputBits & MENU_CONFIRM);
            // Leaves after more than 3 whole idle seconds, on back and confirm held together, or
            // on a start press. ScreenLeave does not break the loop: frames keep running until
            // ScreenBeginPass returns true.
            if (ScreenIdleSeconds() - start > 3 || both || (g_inputBitsPressed & MENU_START))
                ScreenLeave(1);
        }
        if (ScreenDrawBegin()) {
            RenderLogoQuads();
            ScreenDrawEnd(0);
        }
        ScreenEndPass();
    }
}

int VamoLogoScreen() {
    return LogoScreen("VamoLogoScreen", "./BIN/TITLES/VAMOLOGO.RAW");
}

int QuillmereLogoScreen() {
    return LogoScreen("QuillmereLogoScreen", "./BIN/TITLES/QMLOGO.RAW");
}

static int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Yaw and pitch start at 28 and 39, each with a sign chosen by whether Random() exceeds 16384.
// Roll starts still.
static void ResetLogoSpin() {
    s_logoRate[0] = Random() > 16384 ? -28 : 28;
    s_logoRate[1] = Random() > 16384 ? -39 : 39;
    s_logoRate[2] = 0;
    s_logoPhase = 0;
}

// Held directions change the rates by 2. Because phase 1 is then stepped to 2 and the rates slide
// 1 towards zero in the same call, the net change is 1 per held frame (from 28, up gives 26, then
// 27).
static void UpdateLogoSpin(int bits) {
    if (bits & (MENU_UP | MENU_DOWN | MENU_LEFT | MENU_RIGHT)) {
        if (bits & MENU_UP)
            s_logoRate[0] = Clamp(s_logoRate[0] - 2, -48, 48);
        if (bits & MENU_DOWN)
            s_logoRate[0] = Clamp(s_logoRate[0] + 2, -48, 48);
        if (bits & MENU_LEFT)
            s_logoRate[1] = Clamp(s_logoRate[1] - 2, -48, 48);
        if (bits & MENU_RIGHT)
            s_logoRate[1] = Clamp(s_logoRate[1] + 2, -48, 48);
        s_logoPhase = 1;
    }
    if (s_logoPhase == 0) {
        // Free spin: every rate leans towards turning the logo back to its rest half-turn.
        for (int k = 0; k < 3; k++) {
            int rest = k == 0 ? 2048 : 0;
            // Wraps the difference into a signed range around zero, so the shorter way round
            // decides the sign.
            int diff = ((s_logoAngle[k] - rest + 2048) & ANGLE_MASK) - 2048;
            // The rate is only nudged, never damped. Since the angle moves by minus the rate, the
            // logo swings past rest and back like a pendulum.
            s_logoRate[k] += diff > 0 ? 1 : (diff < 0 ? -1 : 0);
            s_logoAngle[k] = (s_logoAngle[k] - s_logoRate[k]) & ANGLE_MASK;
        }
        return;
    }
    s_logoPhase++;
    if (s_logoPhase <= 128) {
        for (int k = 0; k < 3; k++) {
            s_logoRate[k] = ScreenSlideTowards(s_logoRate[k], 0, 1);
            s_logoAngle[k] = (s_logoAngle[k] - s_logoRate[k]) & ANGLE_MASK;
        }
    } else if (s_logoPhase <= 384) {
        // Each angle loses 1/32 of its signed value per frame, for example 320 becomes 310. The
        // division truncates, so values within 31 of zero stop moving.
        for (int k = 0; k < 3; k++) {
            int a = ((s_logoAngle[k] + 2048) & ANGLE_MASK) - 2048;
            s_logoAngle[k] = (a - a / 32) & ANGLE_MASK;
        }
    } else {
        ResetLogoSpin();
    }
}

// The banner's corner colours wander: each moves 5 per frame towards a random target.
static void DriftPromptColours() {
    // Pointers to the three channel arrays. k % 3 picks the channel and k / 3 picks a corner index
    // from 0 to 3.
    int* c[3] = {g_pressStartColorR, g_pressStartColorG, g_pressStartColorB};
    for (int k = 0; k < 12; k++) {
        int* v = &c[k % 3][k / 3];
        *v = ScreenSlideTowards(*v, s_promptTarget[k], 5);
        if (*v == s_promptTarget[k])
            s_promptTarget[k] = Random() / 128;
    }
}

static void DrawTitle() {
    RenderLogoQuads();
    DrawTitleRacers();
    const int* p = g_titleLogoColorPresets[g_titleLogoPreset % 7];
    RenderEnvMappedModel3D(0, -120, 1400, s_logoAngle[1], s_logoAngle[0] + g_titleLogoAngle, s_logoAngle[2], 0,
                           0);
    RenderTitleLogo();
    // Centred on x 320: PixTextWidth gives 6 × 6 × 3 = 108, so the text starts at 266.
    if (g_mirrorMode)
        DrawPixText("MIRROR", 320 - PixTextWidth("MIRROR", 3) / 2, 300, 3,
                    0xFF000000u | (static_cast<uint32_t>(p[3]) << 16) | (static_cast<uint32_t>(p[4]) << 8) |
                        static_cast<uint32_t>(p[5]));
}

// Returns ScreenResult once ScreenBeginPass ends the screen. The CD stops and g_titleLogoAngle
// snaps to its target, so a half-finished mirror turn is not carried away.
int TitleScreen() {
    ScreenEnter("TitleScreen", 8);
    UpdateCDPlayback(2);
    s_logoAngle[0] = 2048;
    s_logoAngle[1] = s_logoAngle[2] = 0;
    ResetLogoSpin();
    s_logoRate[0] = 28;
    s_logoTargetAngle = g_mirrorMode ? 0 : 2048;
    g_titleLogoAngle = s_logoTargetAngle;
    PoseTitleRacers();
    // The idle limit is 45 seconds, or 1 when KELVAX_DEMO_TRACE is set to any value.
    int limit = getenv("KELVAX_DEMO_TRACE") ? 1 : 45;
    for (;;) {
        if (ScreenBeginPass(0)) {
            StopCD();
            g_titleLogoAngle = s_logoTargetAngle;
            return ScreenResult();
        }
        if (Music_IsPlaying() && GetLogicalCDTrack() != 2)
            StopCD();   // the title tune plays once
        ScreenReadInput();
        if (ScreenInputAllowed()) {
            int held = g_inputBits, p = g_inputBitsPressed;
            // The checks form a chain, and only the first that matches acts. Back and confirm must
            // both be held, with at least one newly pressed this frame.
            if ((held & MENU_BACK) && (held & MENU_CONFIRM) && (p & (MENU_BACK | MENU_CONFIRM))) {
                ScreenLeave(2);
            } else if (p & MENU_START) {
                ScreenChoose(1);
            } else if ((p & MENU_CONFIRM) && !(held & MENU_BACK) && g_saveBlock[SAVE_WORD_MIRROR_ALLOWED] == 1) {
                g_mirrorMode = !g_mirrorMode;
                // The logo follows at up to 64 per frame, so a 2048 turn takes 32 frames.
                s_logoTargetAngle = (s_logoTargetAngle + 2048) & ANGLE_MASK;
                PlaySoundEffect(1, 0, 0);
            } else if (ScreenIdleSeconds() >= limit) {
                StopCD();
                ScreenLeave(2);
            }
            // Outside the chain, so a left press steps the colour preset whatever else happened
            // this frame.
            if (p & MENU_LEFT)
                g_titleLogoPreset = (g_titleLogoPreset + 1) % 7;
        }
        // Uses held bits, read whether or not ScreenInputAllowed.
        UpdateLogoSpin(g_inputBits);
        int d = ((s_logoTargetAngle - g_titleLogoAngle + 2048) & ANGLE_MASK) - 2048;
        g_titleLogoAngle = (g_titleLogoAngle + (d > 64 ? 64 : (d < -64 ? -64 : d))) & ANGLE_MASK;
        DriftPromptColours();
        s_titleRacerPhase = (s_titleRacerPhase + 64) & ANGLE_MASK;
        for (int i = 0; i < 5; i++)
            StepRacerModel(i);
        if (ScreenDrawBegin()) {
            DrawTitle();
            ScreenDrawEnd(0);
        }
        ScreenEndPass();
    }
}
