// The credits: the ending pictures and the roll of the people and libraries behind the game.
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "input/input_words.h"
#include "platform/frame_clock.h"
#include "persist/progress.h"
#include "race/race_records.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "render/gl/r_gl_backend.h"
#include "render/title_render.h"
#include "sound/music_sdl.h"
#include "ui/flow_screens.h"
#include "ui/frontend.h"
#include "ui/racer_models.h"
#include "ui/screen_credits.h"
#include "ui/text_draw.h"

static const char* const kSlides[12] = {
    "./BIN/END/EMERALDS.RAW", "./BIN/END/PEXO.RAW",   "./BIN/END/WENDO.RAW",  "./BIN/END/BRAKKA.RAW",
    "./BIN/END/OSKA.RAW",     "./BIN/END/MALGOR.RAW", "./BIN/END/MPEXO.RAW",  "./BIN/END/DWENDO.RAW",
    "./BIN/END/MBRAKK.RAW",   "./BIN/END/MMALGO.RAW", "./BIN/END/SPEXO.RAW",  "./BIN/END/THE_END.RAW"};

// Credit pages: "@0" starts a title line, "@1" a name line, "@2" a small line, "@x" ends.
// Pages centred off the middle keep their lines within 16 characters.
static const char* const kCreditPages[CREDIT_PAGE_COUNT] = {
    "@0KELVAX@1AN OPEN RACING GAME@x",
    "@0GAME DESIGN@1KELVAX@1CONTRIBUTORS@x",
    "@0PROGRAMMING@1KELVAX@1CONTRIBUTORS@x",
    "@0RACE RULES@1KELVAX@1CONTRIBUTORS@x",
    "@0PHYSICS@1KELVAX@1CONTRIBUTORS@x",
    "@0COMPUTER@0DRIVERS@1KELVAX@1CONTRIBUTORS@x",
    "@0RENDERING@1KELVAX@1CONTRIBUTORS@x",
    "@0TRACKS@1MADE BY@1KELVAX-DATAGEN@x",
    "@0CHARACTERS@1KELVAX@1CONTRIBUTORS@x",
    "@0MUSIC AND@0SOUND@1MADE BY@1KELVAX-DATAGEN@x",
    "@0NETWORK PLAY@1KELVAX@1CONTRIBUTORS@x",
    "@0MENUS@1KELVAX@1CONTRIBUTORS@x",
    "@0TESTING@1KELVAX CONTRIBUTORS@x",
    "@0BUILT WITH@1SDL2@2WINDOW KEYBOARD AND PADS@x",
    "@0BUILT WITH@1SDL2-MIXER@2MUSIC AND SOUND EFFECTS@x",
    "@0BUILT WITH@1OPENGL@2DRAWING@x",
    "@0BUILT WITH@1LIBPNG@2SCREENSHOTS@x",
    "@0RUNS ON@1MESA@2SOFTWARE OPENGL IN THE TESTS@x",
    "@0TESTED WITH@1GOOGLETEST@x",
    "@0MEASURED WITH@1GOOGLE BENCHMARK@x",
    "@0FUZZED WITH@1LIBFUZZER@x",
    "@0LOGOS@1VAMO@1QUILLMERE@x",
    "@0PICTURES AND@0MODELS@1MADE BY KELVAX-DATAGEN@x",
    "@0STARRING@1WENDO@x",
    "@0STARRING@1OSKA@x",
    "@0STARRING@1BRAKKA@x",
    "@0STARRING@1PEXO@x",
    "@0LEVEL DESIGN@1KELVAX CONTRIBUTORS@x",
    "@0SAVE FILES AND GHOSTS@1KELVAX CONTRIBUTORS@x",
    "@0REPLAYS AND DEMOS@1KELVAX CONTRIBUTORS@x",
    "@0KEYBOARD AND PADS@1KELVAX CONTRIBUTORS@x",
    "@0DOCUMENTATION@1KELVAX CONTRIBUTORS@x",
    "@0PACKAGING@1KELVAX CONTRIBUTORS@x",
    "@0PLAYTESTING@1EVERYONE WHO PLAYED@1AND REPORTED A BUG@x",
    "@0SPECIAL THANKS@1THE AUTHORS OF EVERY@1LIBRARY WE BUILD ON@x",
    "@0FREE SOFTWARE@2SHARE AND CHANGE IT@2UNDER ITS LICENCE@x",
    "@0THANK YOU@1FOR PLAYING@x",
};

// Centre x of each page's text, and its frame picture (0 none).
static const int kCentreX[CREDIT_PAGE_COUNT] = {
    320, 480, 160, 160, 480, 480, 160, 160, 160, 480, 160, 480, 320, 320, 320, 320, 320, 320, 320,
    320, 320, 320, 320, 160, 480, 160, 480, 320, 320, 320, 320, 320, 320, 320, 320, 320, 480,
};
static const int kFrameType[CREDIT_PAGE_COUNT] = {
    3, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2,
    2, 2, 2, 3, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0,
};
const int g_creditStarChars[CREDIT_STAR_PAGES] = {1, 3, 2, 0};

// CREDIT00 holds the three frames (texel rectangles by type 1-3); VIEWS00-02 hold four view
// cells each, in two rows of two.
static const int kFrameTexels[4][4] = {{0, 0, 0, 0}, {0, 112, 105, 80}, {112, 112, 130, 40}, {112, 160, 112, 72}};
#define CREDIT_PAGE_PLAYER 0
#define CREDIT_PAGE_FRAMES 2
#define CREDIT_PAGE_VIEWS 3
#define CREDIT_BASE_PAGE 6
#define VIEW_TEXELS 128
#define FRAME_TEXT_GAP 12
#define PAGE_MIDDLE_Y 272

// Pixel size, line height and colour of the three font blocks (twice the block's line height).
static const int kBlockSize[3] = {3, 3, 2};
static const int kBlockLine[3] = {24, 28, 20};
static const uint32_t kBlockColour[3] = {0xFFFFE040u, 0xFFFFFFFFu, 0xFFA0C0FFu};

// The turning racers: one in the frame of pages 23-26, the last page's circle around a
// point to the left of the screen's middle and above it (y grows upwards here), over the
// view picture.
#define STAR_DEPTH 300
#define STAR_FEET_ABOVE_FRAME 14
#define CIRCLE_X (-384)
#define CIRCLE_Y 350
#define CIRCLE_Z 1280
#define CIRCLE_RADIUS 256
#define CIRCLE_TURN_PER_FRAME 32
#define TURN_PER_FRAME 32

const char* CreditPageText(int page) {
    return page >= 0 && page < CREDIT_PAGE_COUNT ? kCreditPages[page] : "";
}

// Lines of a page: font block (0-2) and text; returns the count (at most maxLines).
int ParseCreditPage(const char* markup, int* blocks, char lines[][40], int maxLines) {
    int n = 0;
    for (const char* p = markup; p && *p && n <= maxLines;) {
        if (p[0] != '@' || !p[1]) {
            p++;
            continue;
        }
        if (p[1] == 'x')
            break;
        if (p[1] < '0' || p[1] > '2') {
            p += 2;
            continue;
        }
        if (n == maxLines)
            break;
        blocks[n] = p[1] - '0';
        p += 2;
        int len = 0;
        while (*p && *p != '@' && len < 39)
            lines[n][len++] = *p++;
        lines[n][len] = 0;
        while (*p && *p != '@')
            p++;
        n++;
    }
    return n;
}

static int TextHeight(int page) {
    int blocks[8];
    char lines[8][40];
    int n = ParseCreditPage(kCreditPages[page], blocks, lines, 8);
    int h = 0;
    for (int i = 0; i < n; i++)
        h += kBlockLine[blocks[i]];
    return h;
}

int GetCreditPageLayout(int page, CreditPageLayout* out) {
    if (page < 0 || page >= CREDIT_PAGE_COUNT || !out)
        return 0;
    CreditPageLayout& l = *out;
    l = CreditPageLayout{};
    l.centreX = kCentreX[page];
    l.frameType = kFrameType[page];
    int height = TextHeight(page);
    if (l.frameType) {
        const int* t = kFrameTexels[l.frameType];
        l.frameU = t[0], l.frameV = t[1], l.frameUW = t[2], l.frameVH = t[3];
        l.frameW = 2 * t[2];
        l.frameH = 2 * t[3];
        height += l.frameH + FRAME_TEXT_GAP;
    }
    int top = PAGE_MIDDLE_Y - height / 2;
    l.frameX = l.centreX - l.frameW / 2;
    l.frameY = top;
    l.textTop = l.frameType ? top + l.frameH + FRAME_TEXT_GAP : top;
    // The view picture faces the text across the screen; off-centre pages take the cells in turn.
    if (l.centreX != 320) {
        int before = 0;
        for (int p = 0; p < page; p++)
            before += kCentreX[p] != 320;
        l.viewCell = before % CREDIT_VIEW_CELLS;
        l.viewW = l.viewH = 2 * VIEW_TEXELS;
        l.viewX = 640 - l.centreX - l.viewW / 2;
        l.viewY = PAGE_MIDDLE_Y - l.viewH / 2;
    }
    int star = page - CREDIT_FIRST_STAR_PAGE;
    l.starChar = star >= 0 && star < CREDIT_STAR_PAGES ? g_creditStarChars[star] : -1;
    return 1;
}

// Page roles the credits replace while they run.
static int s_savedUiPage, s_savedCharPage, s_savedCharPage2;

void BeginCreditPictures() {
    s_savedUiPage = g_uiTexPage;
    s_savedCharPage = g_tpageCharacters;
    s_savedCharPage2 = g_tpagePlayfield1;
    ScreenLoadPage(CREDIT_PAGE_PLAYER, "./GENERAL/PLAYER00.RAW");
    ScreenLoadPage(CREDIT_PAGE_PLAYER + 1, "./GENERAL/PLAYER01.RAW");
    ScreenLoadPage(CREDIT_PAGE_FRAMES, "./BIN/CREDITS/CREDIT00.RAW");
    for (int k = 0; k < 3; k++) {
        char path[40];
        snprintf(path, sizeof(path), "./BIN/CREDITS/VIEWS%02d.RAW", k);
        ScreenLoadPage(CREDIT_PAGE_VIEWS + k, path);
    }
    g_tpageCharacters = CREDIT_PAGE_PLAYER;
    g_tpagePlayfield1 = CREDIT_PAGE_PLAYER + 1;
    g_uiTexPage = CREDIT_BASE_PAGE;
}

void EndCreditPictures() {
    g_uiTexPage = s_savedUiPage;
    g_tpageCharacters = s_savedCharPage;
    g_tpagePlayfield1 = s_savedCharPage2;
}

static int SelectableChars(int* chars) {
    int n = 0;
    for (int c = 0; c < CHAR_COUNT; c++)
        if (g_saveBlock[SAVE_WORD_CHAR_STATE(c)] == 2)
            chars[n++] = c;
    return n;
}

// The racers a page poses: its star in record 0, or the circle in records 0-9.
static int PoseCreditRacers(const CreditPageLayout& l, int page) {
    if (l.starChar >= 0) {
        SetPlayerCharacter(0, l.starChar, ANIM_WIN);
        return 1;
    }
    if (page != CREDIT_LAST_PAGE)
        return 0;
    int chars[CHAR_COUNT];
    int n = SelectableChars(chars);
    for (int k = 0; k < n && k < PLAYER_RECORDS; k++)
        SetPlayerCharacter(k, chars[k], ANIM_IDLE);
    return n;
}

static void DrawCreditRacers(const CreditPageLayout& l, int racers) {
    if (l.starChar >= 0) {
        DrawRacerModel(0, l.centreX, l.frameY + l.frameH - STAR_FEET_ABOVE_FRAME, STAR_DEPTH,
                       RACER_FACING + TURN_PER_FRAME * g_totalFrames);
        return;
    }
    // Evenly spaced on a turning circle, each facing half a turn from its place on it.
    for (int k = 0; k < racers; k++) {
        int a = (CIRCLE_TURN_PER_FRAME * g_totalFrames + k * 4096 / racers) & ANGLE_MASK;
        int x = CIRCLE_X + ((CIRCLE_RADIUS * SinA(a)) >> 14);
        int z = CIRCLE_Z + ((CIRCLE_RADIUS * CosA(a)) >> 14);
        DrawRacerPlaced(k, x, CIRCLE_Y, z, a + 2048);
    }
}

static void DrawCreditPage(int page, const CreditPageLayout& l) {
    if (l.viewW) {
        int cell = l.viewCell % 4;
        ScreenDrawPicture(CREDIT_PAGE_VIEWS + l.viewCell / 4, l.viewX, l.viewY, l.viewW, l.viewH,
                          (cell % 2) * VIEW_TEXELS, (cell / 2) * VIEW_TEXELS, VIEW_TEXELS, VIEW_TEXELS, 2.0f,
                          0xFFFFFFFFu);
    }
    if (l.frameType)
        ScreenDrawPicture(CREDIT_PAGE_FRAMES, l.frameX, l.frameY, l.frameW, l.frameH, l.frameU, l.frameV, l.frameUW,
                          l.frameVH, 1.5f, 0xFFFFFFFFu);
    int blocks[8];
    char lines[8][40];
    int n = ParseCreditPage(kCreditPages[page], blocks, lines, 8);
    int y = l.textTop;
    for (int i = 0; i < n; i++) {
        int s = kBlockSize[blocks[i]];
        DrawPixText(lines[i], l.centreX - PixTextWidth(lines[i], s) / 2, y, s, kBlockColour[blocks[i]]);
        y += kBlockLine[blocks[i]];
    }
}

// One credit page or picture; 0 when start and confirm together skip the rest.
static int ShowCreditStep(int slide, int page, int seconds) {
    ScreenEnter(slide >= 0 ? "CreditsSlide" : "CreditsPage", 12);
    // A slide is a whole-screen picture, shown as the wallpaper of the logo screens; a page
    // waves the menu background behind its text.
    int picture = 0;
    CreditPageLayout layout{};
    int racers = 0;
    if (slide >= 0) {
        picture = access(kSlides[slide], R_OK) == 0;
        if (!picture)
            LogBadFile(kSlides[slide], "missing or unreadable; the slide shows its name instead");
        SetTitleTextureFile(picture ? kSlides[slide] : "");
        LoadTitleTextureD3D();
    } else {
        ScreenLoadBackground(96, 96, 160);
        GetCreditPageLayout(page, &layout);
        racers = PoseCreditRacers(layout, page);
    }
    int result = 1;
    unsigned start = g_frameClockNow();
    for (;;) {
        if (ScreenBeginPass(page >= 0 || slide > 0 ? 18 : 0))
            break;
        ScreenReadInput();
        int held = g_inputBits;
        if (ScreenInputAllowed()) {
            if ((held & MENU_START) && (held & MENU_CONFIRM)) {
                result = 0;
                ScreenLeave(0);
            } else if ((g_inputBitsPressed & MENU_START) ||
                       static_cast<int>((g_frameClockNow() - start) / 1000u) > seconds) {
                ScreenLeave(1);
            }
        }
        for (int k = 0; k < racers; k++)
            StepRacerModel(k);
        if (ScreenDrawBegin()) {
            if (picture) {
                RenderLogoQuads();
            } else if (slide >= 0) {
                const char* name = slide == 11 ? "THE END" : "KELVAX";
                DrawPixText(name, 320 - PixTextWidth(name, 6) / 2, 216, 6, 0xFFFFFFFFu);
            }
            if (page >= 0) {
                DrawCreditPage(page, layout);
                DrawCreditRacers(layout, racers);
            }
            ScreenDrawEnd(page >= 0);
        }
        ScreenEndPass();
    }
    return result;
}

int ShowCreditsSlide(int index) {
    if (index < 0 || index >= 12)
        return 1;
    return ShowCreditStep(index, -1, 4);
}

int ShowCreditPage(int page) {
    if (page < 0 || page >= CREDIT_PAGE_COUNT)
        return 1;
    return ShowCreditStep(-1, page, page == CREDIT_LAST_PAGE ? 20 : 4);
}

int CreditsScreen() {
    // The pages pose racer records 0-9; the race's racers come back afterwards.
    static Player s_keptRacers[PLAYER_RECORDS];
    if (g_playerBase)
        memcpy(s_keptRacers, g_playerBase, sizeof(s_keptRacers));
    int winner = g_playerBase ? g_playerBase[0].charId : 0;
    BeginCreditPictures();
    int go = 1;
    if (g_gpResultFlag)
        go = ShowCreditsSlide(0);
    if (go)
        go = ShowCreditsSlide(1 + (winner >= 0 && winner < CHAR_COUNT ? winner : 0));
    for (int page = 0; go && page < CREDIT_PAGE_COUNT; page++)
        go = ShowCreditPage(page);
    if (go)
        ShowCreditsSlide(11);
    StopCD();
    EndCreditPictures();
    if (g_playerBase)
        memcpy(g_playerBase, s_keptRacers, sizeof(s_keptRacers));
    return 1;
}
