// Course selection: five courses in a column, the preview zoom, the locked fifth course and
// the emblems of a course already won.
#include "ui/screens.h"

#include "core/kelvax_globals.h"
#include "persist/progress.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/menu_model.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

int g_lastCourseSelection = 0;

// Vertical offset of each course row. ItemY adds 96, so course 2 at 72 is drawn at y 168; the
// cursor arrow slides between these values.
static const int s_trackPositionY[5] = {12, 72, 132, 192, 252};
// Menu model shown as each course's preview.
static const int s_previewObjIndex[5] = {2, 3, 0, 1, 4};
static const char* const s_courseNames[5] = {"ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};

// Preview zoom, 1-672, kept between visits. The model is drawn at size 60 + zoom / 2, so 336 gives
// 228.
static int s_previewZoom = 336;
static int s_modelAngle = 0;

static int ItemY(int t) {
    return 96 + t;
}

static void DrawCourseSelect(int sel, int cursor, int fifthOpen) {
    int art = g_uiTexPage + 1, art2 = g_uiTexPage + 2;
    DrawGlyphTextCentered(320, 40, "SELECT COURSE");
    for (int i = 0; i < 5; i++) {
        uint32_t tint = i == sel ? 0xFFFFFFFFu : 0xFF9090A0u;
        // Course titles are 127 x 22 texels in two columns of the art page: course 3 reads u 128,
        // v 24.
        ScreenDrawPicture(art, 40, ItemY(s_trackPositionY[i]), 160, 28, (i % 2) * 128, (i / 2) * 24, 127, 22, 3.0f,
                          tint);
        // A closed fifth course gets an additive red box over its title.
        if (i == 4 && !fifthOpen) {
            R_PushState();
            R_SetBlendMode(R_BLEND_ADDITIVE);
            ScreenDrawBox(40, ItemY(s_trackPositionY[i]), 160, 28, 2.5f, 0xFF602020u);
            R_PopState();
            DrawPixText("LOCKED", 90, ItemY(s_trackPositionY[i]) + 8, 2, 0xFFFF6060u);
        }
    }
    ScreenDrawPicture(art, 8, ItemY(cursor) + 2, 24, 24, 176, 100, 24, 24, 3.0f, 0xFFFFFFFFu);
    // The preview model, sized by the zoom, over the course's emblem (34 x 34 in 35-texel cells).
    int size = 68;
    int cx = 430, cy = 230;
    RenderMenuModel(s_previewObjIndex[sel], cx, cy, 60 + s_previewZoom / 2, s_modelAngle, 200);
    ScreenDrawPicture(art2, cx - size / 2, 300, size, size, 35 * sel, 96, 34, 34, 2.9f, 0xFFFFFFFFu);
    DrawPixText(s_courseNames[sel], cx - PixTextWidth(s_courseNames[sel], 3) / 2, 390, 3, 0xFFFFE040u);
    if (g_saveBlock[SAVE_WORD_TRACK_STATE(sel + 1)] == 2) {
        // bob rises from 0 to 15 over 16 frames and falls back over the next 16, lifting both
        // emblems of a won course.
        int bob = (g_totalFrames & 31) < 16 ? (g_totalFrames & 15) : 15 - (g_totalFrames & 15);
        ScreenDrawPicture(art2, cx - size / 2 - 70, cy - 20 - bob, 40, 40, 0, 131, 34, 34, 2.8f, 0xFFFFFFFFu);
        ScreenDrawPicture(art2, cx + size / 2 + 30, cy - 20 - bob, 40, 40, 0, 131, 34, 34, 2.8f, 0xFFFFFFFFu);
    }
}

int CourseSelectScreen() {
    ScreenEnter("CourseSelectScreen", 8);
    g_sharedStateBlock[SCREEN_RESULT_WORD] = SCREEN_RESULT_BACK;   // a fade-out without a choice is back
    ScreenLoadBackground(255, 0, 255);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/SCRSE00.RAW");
    ScreenLoadPage(g_uiTexPage + 2, "./BIN/OPTION/SCRSE01.RAW");
    // Any nonzero state of the fifth course opens it. last is the highest index left and right can
    // reach.
    int fifthOpen = g_saveBlock[SAVE_WORD_TRACK_STATE(5)] != 0;
    int sel = g_lastCourseSelection;
    // A remembered selection that is out of range, or on a closed fifth course, falls back to the
    // first course.
    if (sel < 0 || sel > 4 || (sel == 4 && !fifthOpen))
        sel = 0;
    int last = fifthOpen ? 4 : 3;
    int cursor = s_trackPositionY[sel];
    // g_trackId follows the highlighted course on every pass, one more than its index.
    g_trackId = sel + 1;
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            return ScreenResult();
        ScreenReadInput();
        int target = s_trackPositionY[sel];
        cursor = ScreenSlideTowards(cursor, target, 4);
        if (ScreenInputAllowed()) {
            int p = g_inputBitsPressed;
            if (p & MENU_BACK) {
                ScreenBack();
            } else if ((p & (MENU_CONFIRM | MENU_START)) && cursor == target) {
                g_lastCourseSelection = sel;
                g_trackId = sel + 1;
                ScreenChoose(sel + 1);
            } else if ((p & MENU_LEFT) && sel > 0) {
                sel--;
                ScreenCursorMoved();
            } else if ((p & MENU_RIGHT) && sel < last) {
                sel++;
                ScreenCursorMoved();
            }
            g_trackId = sel + 1;
            // Up and down change the zoom while held, 8 per frame, not per press.
            if (g_inputBits & MENU_UP)
                s_previewZoom = s_previewZoom - 8 < 1 ? 1 : s_previewZoom - 8;
            if (g_inputBits & MENU_DOWN)
                s_previewZoom = s_previewZoom + 8 > 672 ? 672 : s_previewZoom + 8;
            ScreenIdleCheck(MENU_IDLE_SECONDS);
        }
        // The model turns 32 of 4096 each frame, a full turn every 128 frames, fades included.
        s_modelAngle = (s_modelAngle + 32) & 0xFFF;
        if (ScreenDrawBegin()) {
            DrawCourseSelect(sel, cursor, fifthOpen);
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
}
