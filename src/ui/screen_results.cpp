// The results screen after every race and the emerald screen after a grand-prix race.
#include <cstdio>

#include "core/balloon_set.h"
#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "persist/progress.h"
#include "platform/frame_clock.h"
#include "render/fade_overlay.h"
#include "race/grand_prix.h"
#include "race/race_records.h"
#include "render/gl/texture.h"
#include "render/render_char_sprites.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/sound.h"
#include "ui/flow_screens.h"
#include "ui/frontend.h"
#include "ui/racer_models.h"
#include "ui/results_layout.h"
#include "ui/text_draw.h"
#include "ui/time_digits.h"

// Per screen type: the record categories of the race time and the best lap (-1: none).
static const int kTimeCategory[7] = {REC_RACE_TIME, REC_RACE_TIME, REC_BALLOON_TIME, REC_TA_NORMAL_TIME,
                                     REC_TA_REVERSE_TIME, REC_BALLOON_TIME, REC_TAG_TIME};
// Both tables are indexed by the screen type 0..6. Types 2, 5 and 6 have no lap category (-1), so
// no lap record is looked up or shown for them.
static const int kLapCategory[7] = {REC_BEST_LAP, REC_BEST_LAP, -1, REC_TA_NORMAL_LAP, REC_TA_REVERSE_LAP, -1, -1};

// Returns the stored time for a character, category and track, or -1 when any argument is out of
// range. Track ids run from 1 to 5, so trackId 0 gives -1. Callers compare race times for equality
// against this value to mark records.
int ResultsRecord(int charId, int category, int trackId) {
    if (charId < 0 || charId >= CHAR_COUNT || category < 0 || category >= REC_CATEGORY_COUNT || trackId < 1 ||
        trackId > 5)
        return -1;
    return g_saveBlock[SAVE_WORD_ROW_TIME(charId, category, trackId)];
}

// Returns the leftmost button offered. After a network race only LEAVE (2) is offered. Type 0
// starts at REPLAY (0), and every other type starts at RACE AGAIN (1).
int ResultsFirstButton(int screenType, int afterNetworkRace) {
    if (afterNetworkRace)
        return 2;
    return screenType != 0 ? 1 : 0;
}

static const char* const kButtonText[3] = {"REPLAY", "RACE AGAIN", "LEAVE"};
static const int kButtonX[3] = {64, 240, 448};

// The label is drawn at x 96 with size 3, and the time at x 336 on the same row.
static void DrawLine(const char* label, int y, int32_t time, int style) {
    DrawPixText(label, 96, y, 3, 0xFFFFFFFFu);
    RenderTimeDigits(336, y, time, style);
}

// Racer i's laps and race time, records marked.
static void DrawRacerTimes(int i, int type, int y) {
    // Lap k of racer i is stored at g_racePointsLaps[3*i+k]. Laps beyond lapsCompleted are dashed,
    // and a lap equal to the lap record is marked. Rows are 28 pixels apart: with y = 120, the
    // laps sit at 120, 148 and 176, and TIME at 204.
    const Player* p = &g_playerBase[i];
    int laps = p->lapsCompleted;
    int c = p->charId;
    // Types without a lap category use -1, which is also what ResultsRecord returns for bad input.
    int lapRecord = kLapCategory[type] >= 0 ? ResultsRecord(c, kLapCategory[type], g_trackId) : -1;
    char label[16];
    for (int k = 0; k < 3; k++) {
        int32_t t = g_racePointsLaps[3 * i + k];
        int style = k >= laps ? TIME_STYLE_DASHES : (t == lapRecord ? TIME_STYLE_RECORD : TIME_STYLE_PLAIN);
        snprintf(label, sizeof(label), "LAP %d", k + 1);
        DrawLine(label, y + 28 * k, t, style);
    }
    int timeRecord = ResultsRecord(c, kTimeCategory[type], g_trackId);
    int32_t total = g_racePointsTotal[i];
    // The total shows as dashes unless all three laps were completed.
    int style = laps < 3 ? TIME_STYLE_DASHES : (total == timeRecord ? TIME_STYLE_RECORD : TIME_STYLE_PLAIN);
    DrawLine("TIME", y + 84, total, style);
}

#define RESULT_BALLOON_DEPTH 700
#define RESULT_BALLOON_RADIUS 90

// Racer i's balloons (the first five it took, in their colours) circling the screen point
// (px, py) of the 640 x 480 layout.
static void DrawRacerBalloons(int i, int px, int py) {
    const Player* p = &g_playerBase[i];
    // The count is capped at BALLOONS_TO_WIN. Zero or a negative count returns before the
    // full-screen view is begun, so no Begin/End pair is left open.
    int n = p->collisionCount < BALLOONS_TO_WIN ? p->collisionCount : BALLOONS_TO_WIN;
    if (n <= 0)
        return;
    // The balloons are drawn through the race projection: one full-screen view.
    FullScreenView view;
    BeginFullScreenView(&view);
    // Turns the 640 × 480 layout point into an offset at depth 700, flipping y. For px 320 and py
    // 290, this gives cx 0 and cy -35000/512, which truncates to -68.
    int cx = (px - 320) * RESULT_BALLOON_DEPTH / 512, cy = (240 - py) * RESULT_BALLOON_DEPTH / 512;
    for (int k = 0; k < n; k++) {
        // Each racer owns BALLOONS_TO_WIN consecutive entries. An invalid index is skipped, but
        // its k still reserves its place in the spacing.
        int b = g_resultModelIndices[i * BALLOONS_TO_WIN + k];
        if (b < 0 || b >= BALLOON_COUNT)
            continue;
        const BalloonRecord& r = g_balloonArray[b];
        // The balloons are spaced k × 4096 / n apart and all turn by 24 per frame; for n = 3, the
        // offsets are 0, 1365 and 2730. ANGLE_MASK keeps the sum in the angle range.
        int a = (g_totalFrames * 24 + k * 4096 / n) & ANGLE_MASK;
        // SinA and CosA are scaled by RESULT_BALLOON_RADIUS / 16384 to place each balloon on its
        // circle around (cx, depth).
        int x = cx + SinA(a) * RESULT_BALLOON_RADIUS / 16384;
        int z = RESULT_BALLOON_DEPTH + CosA(a) * RESULT_BALLOON_RADIUS / 16384;
        RenderBalloonModelForResultsScreen(x, cy, z, 0, (g_totalFrames * 16) & ANGLE_MASK, 0, r.colorR, r.colorG,
                                           r.colorB);
    }
    EndFullScreenView(&view);
}

// Racers shown on the results screen: the humans of a multiplayer race, else racer 0.
static int ShownRacers(int type) {
    // g_savedNumHumans is clamped to 1..4. Types 1 and 2 show every human; all other types show
    // racer 0 alone. ResultsScreen sets g_savedNumHumans first because it sets g_numHumans to 1
    // while the screen runs.
    int humans = g_savedNumHumans < 1 ? 1 : (g_savedNumHumans > 4 ? 4 : g_savedNumHumans);
    return type == 1 || type == 2 ? humans : 1;
}

// The podium animation of racer i.
static int PodiumAnimation(int type, int i) {
    // Types 0 and 1 pick the pose by race position, and type 2 by whether three laps were
    // completed. The other types stand when unfinished, and otherwise win only when the total
    // equals the stored record for their time category.
    const Player* p = &g_playerBase[i];
    int finished = p->lapsCompleted >= 3;
    switch (type) {
    case 0:
    case 1: return p->racePosition == 1 ? ANIM_WIN : ANIM_LOSE;
    case 2: return finished ? ANIM_WIN : ANIM_LOSE;
    default:
        if (!finished)
            return ANIM_STAND;
        return g_racePointsTotal[i] == ResultsRecord(p->charId, kTimeCategory[type], g_trackId) ? ANIM_WIN : ANIM_LOSE;
    }
}

static void PoseResultRacers(int type) {
    for (int i = 0; i < ShownRacers(type); i++)
        SetRacerAnimation(i, PodiumAnimation(type, i));
}

// One racer beside each multiplayer row, else racer 0 large on the right.
static void DrawResultRacers(int type) {
    int n = ShownRacers(type);
    for (int i = 0; i < n; i++) {
        int one = type != 1 && type != 2;
        // In multiplayer types each model sits at x 590, 88 pixels apart starting at y 150, level
        // with the rows drawn at 80 + 88 × i. Otherwise a single, larger model stands at 548, 330.
        DrawRacerModel(i, one ? 548 : 590, one ? 330 : 150 + 88 * i, one ? 300 : 560, RACER_FACING - 320);
    }
}

static void DrawResults(int type, int button, int first) {
    DrawResultRacers(type);
    DrawPixText("RESULTS", 320 - PixTextWidth("RESULTS", 5) / 2, 24, 5, 0xFFFFFFFFu);
    int humans = g_savedNumHumans < 1 ? 1 : (g_savedNumHumans > 4 ? 4 : g_savedNumHumans);
    // Type 1 draws one row per human: three lap columns 136 pixels apart, with the total 28 pixels
    // below.
    if (type == 1) {
        for (int i = 0; i < humans; i++) {
            char who[16];
            snprintf(who, sizeof(who), "P%d", i + 1);
            int y = 80 + 88 * i;
            DrawPixText(who, 24, y, 3, 0xFFFFE040u);
            const Player* p = &g_playerBase[i];
            int laps = p->lapsCompleted;
            for (int k = 0; k < 3; k++)
                RenderTimeDigits(96 + 136 * k, y, g_racePointsLaps[3 * i + k],
                                 k < laps ? TIME_STYLE_PLAIN : TIME_STYLE_DASHES);
            RenderTimeDigits(96, y + 28, g_racePointsTotal[i], laps >= 3 ? TIME_STYLE_PLAIN : TIME_STYLE_DASHES);
        }
    } else if (type == 2) {
        // The winner is the first human, in player order, with three laps completed.
        int winner = -1;
        for (int i = 0; i < humans && winner < 0; i++)
            if (g_playerBase[i].lapsCompleted >= 3)
                winner = i;
        // With no winner, the time is drawn in the dashed style.
        int32_t t = winner >= 0 ? g_racePointsTotal[winner] : 480 * g_raceSpeedMult;
        int style = winner < 0 ? TIME_STYLE_DASHES
                               : (t == ResultsRecord(g_playerBase[winner].charId, REC_BALLOON_TIME, g_trackId)
                                      ? TIME_STYLE_RECORD
                                      : TIME_STYLE_PLAIN);
        DrawLine("TIME", 160, t, style);
        for (int i = 0; i < humans; i++) {
            char who[16];
            snprintf(who, sizeof(who), "P%d", i + 1);
            // Centres the humans 144 pixels apart around x 320. Four humans sit at 104, 248, 392
            // and 536; a single human sits at 320.
            int x = 320 + (2 * i - (humans - 1)) * 72;
            DrawPixText(who, x - PixTextWidth(who, 3) / 2, 340, 3, 0xFFFFE040u);
            DrawRacerBalloons(i, x, 290);
        }
    } else {
        if (type == 0) {
            char place[16];
            snprintf(place, sizeof(place), "PLACE %d", g_playerBase[0].racePosition);
            DrawPixText(place, 320 - PixTextWidth(place, 4) / 2, 76, 4, 0xFFFFE040u);
        }
        // Types 5 and 6 show the race time and the stored record. The record is drawn in the
        // record style on type 5 and in the alternate style on type 6, and only type 5 adds racer
        // 0's balloons.
        if (type == 5 || type == 6) {
            const Player* p = &g_playerBase[0];
            int32_t rec = ResultsRecord(p->charId, kTimeCategory[type], g_trackId);
            DrawLine("TIME", 160, g_racePointsTotal[0],
                     p->lapsCompleted < 3 ? TIME_STYLE_DASHES
                                          : (g_racePointsTotal[0] == rec ? TIME_STYLE_RECORD : TIME_STYLE_PLAIN));
            DrawLine("RECORD", 200, rec, type == 5 ? TIME_STYLE_RECORD : TIME_STYLE_ALT);
            if (type == 5)
                DrawRacerBalloons(0, 320, 300);
        } else {
            // The remaining types (0, 3 and 4) show racer 0's laps and total, then the stored
            // bests. BEST LAP appears only when the type has a lap category and the record is not
            // negative.
            DrawRacerTimes(0, type, 120);
            const Player* p = &g_playerBase[0];
            int lapRec = kLapCategory[type] >= 0 ? ResultsRecord(p->charId, kLapCategory[type], g_trackId) : -1;
            int timeRec = ResultsRecord(p->charId, kTimeCategory[type], g_trackId);
            if (lapRec >= 0)
                DrawLine("BEST LAP", 244, lapRec, TIME_STYLE_ALT);
            DrawLine("BEST TIME", 272, timeRec, TIME_STYLE_ALT);
        }
    }
    // Buttons left of `first` are not drawn. The highlight box behind the current button follows
    // bit 3 of the frame counter, so it blinks 8 frames on and 8 frames off.
    for (int b = first; b < 3; b++) {
        int w = PixTextWidth(kButtonText[b], 2);
        uint32_t colour = b == button ? 0xFFFFE040u : 0xFFA0A0A0u;
        if (b == button && (g_totalFrames & 8))
            ScreenDrawBox(kButtonX[b] - 8, 412, w + 16, 30, 0.02f, 0xC0302060u);
        DrawPixText(kButtonText[b], kButtonX[b], 420, 2, colour);
    }
}

int ResultsScreen(int screenType) {
    // Any screen type outside 0..6 is treated as 0.
    int type = screenType >= 0 && screenType <= 6 ? screenType : 0;
    // Saved here and restored after the loop, because g_numHumans is held at 1 while the screen
    // runs.
    g_savedNumHumans = g_numHumans;
    ScreenEnter("ResultsScreen", 8);
    static const int kTint[7][3] = {{192, 0, 192}, {192, 0, 192}, {0, 0, 192}, {0, 192, 0},
                                    {192, 0, 0},   {0, 0, 192},   {192, 192, 0}};
    ScreenLoadBackground(kTint[type][0], kTint[type][1], kTint[type][2]);
    ScreenLoadPage(g_uiTexPage + 1, "BIN/RESULT/RES00.RAW");
    int first = ResultsFirstButton(type, g_multiplayerWasActive);
    int button = first;
    PoseResultRacers(type);
    g_numHumans = 1;
    for (;;) {
        // A nonzero pass result is ignored until the frame counter is past 8.
        if (ScreenBeginPass(21) && g_totalFrames > 8)
            break;
        ScreenReadInput();
        for (int i = 0; i < ShownRacers(type); i++)
            StepRacerModel(i);
        int pressed = g_inputBitsPressed;
        if (ScreenInputAllowed()) {
            if (pressed & (MENU_CONFIRM | MENU_START)) {
                ScreenChoose(button);
            } else if ((pressed & MENU_LEFT) && button > first) {
                button--;
                ScreenCursorMoved();
            } else if ((pressed & MENU_RIGHT) && button < 2) {
                button++;
                ScreenCursorMoved();
            } else if (ScreenIdleSeconds() > 180) {
                PlaySoundEffect(0, 0, 0);
                ScreenLeave(2);
            }
        }
        if (ScreenDrawBegin()) {
            DrawResults(type, button, first);
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
    StopCD();
    g_numHumans = g_savedNumHumans;
    int r = ScreenResult();
    // Any result outside first..2 becomes 2. For example, a result of 0 when first is 1 returns 2.
    return r >= first && r <= 2 ? r : 2;
}

// Emerald colours (1/8192 units, shifted down to bytes) and slots on the screen.
static uint32_t EmeraldColour(int e) {
    // Each component is shifted right by 13 and packed as ARGB, red at bits 16..23, with alpha FF.
    // 1600000 >> 13 is 195 (0xC3) and 800000 >> 13 is 97, so emerald 0 becomes 0xFF00C3C3. An
    // index outside 0..6 gives white.
    static const int kColour[7][3] = {{0, 1600000, 1600000}, {0, 1600000, 0},         {1600000, 0, 1600000},
                                      {1600000, 1600000, 0}, {1600000, 800000, 0},    {1600000, 0, 0},
                                      {1600000, 1600000, 1600000}};
    if (e < 0 || e > 6)
        return 0xFFFFFFFFu;
    uint32_t c = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        int v = kColour[e][k] >> 13;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        c |= static_cast<uint32_t>(v) << (16 - 8 * k);
    }
    return c;
}

static void DrawEmerald(int page, int x, int y, int w, int h, int u, int v, int uw, int vh, int e) {
    // The picture is used only when the page is ready and holds pixels. Otherwise a half-size box
    // is drawn, centred in the same cell.
    if (g_tpageStateArray[page] == TPAGE_READY && GL_TpageHasPixels(page))
        ScreenDrawPicture(page, x, y, w, h, u, v, uw, vh, 0.5f, EmeraldColour(e));
    else   // without the pictures the emerald is a gem-coloured block
        ScreenDrawBox(x + w / 4, y + h / 4, w / 2, h / 2, 0.5f, EmeraldColour(e));
}

void ShowEmeraldUnlockScreen() {
    ResetInputState();
    int e1, e2;
    RaceEmeralds(&e1, &e2);
    CollectRaceEmeralds();
    // Winning chooses music 20 over 19 and chooses the message. Only a loss makes the large
    // emeralds fall.
    int won = g_playerBase[0].racePosition == 1;
    ScreenEnter("EmeraldScreen", 12);
    ScreenLoadBackground(127, 255, 255);
    int small = g_uiTexPage + 1, large = g_uiTexPage + 2;
    ScreenLoadPage(small, "./BIN/RESULT/EM00.RAW");
    ScreenLoadPage(large, "./BIN/RESULT/EM01.RAW");
    static const int kSlot[7][2] = {{-111, -25}, {-37, -25}, {37, -25}, {111, -25}, {-75, -75}, {0, -75}, {75, -75}};
    static const int kSmall[8][2] = {{124, 0}, {124, 48}, {124, 96}, {124, 144}, {188, 0}, {188, 48}, {188, 96}, {188, 144}};
    static const int kLarge[7][2] = {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {80, 0}, {80, 64}, {80, 128}};
    // Heights are in 1/256 units, shifted down at draw time: 10240 >> 8 is 40, so the emerald
    // starts at y 2 × 40 − 64 = 16.
    int height[2] = {10240, 10240}, speed[2] = {0, 0};
    unsigned start = g_frameClockNow();
    for (;;) {
        if (ScreenBeginPass(won ? 20 : 19))
            break;
        // s is the elapsed frame-clock count divided by 1000. Once s passes 6 and no fade is
        // running, a fade-out starts.
        int s = static_cast<int>((g_frameClockNow() - start) / 1000u);
        if (g_fadeState == FADE_NONE && s > 6)
            StartFadeOut(12);
        ScreenReadInput();
        // After s passes 2, each pass adds 64 to the speed and the speed to the height. After
        // three passes the speed is 192 and the height 10624, so y is 2 × 41 − 64 = 18. The second
        // emerald starts one step of s later, skipping while s is 3. Because the motion is per
        // pass, it depends on the pass rate.
        if (!won && s > 2) {
            speed[0] += 64;
            height[0] += speed[0];
            if (s != 3) {
                speed[1] += 64;
                height[1] += speed[1];
            }
        }
        ScreenDrawBegin();
        int f = g_totalFrames >> 1;
        // Shows a small emerald for each of the seven entries whose g_charUnlockSource is 2. They
        // animate through the eight kSmall cells at half the frame rate.
        for (int i = 0; i < 7; i++)
            if (g_charUnlockSource[i] == 2)
                DrawEmerald(small, 2 * kSlot[i][0] + 256, 192 - 2 * kSlot[i][1], 128, 96, kSmall[f & 7][0],
                            kSmall[f & 7][1], 64, 48, i);
        int fl = f % 7;
        // When only e2 is valid, it is drawn in the first position and falls with height[0].
        int firstDrawn = e1 >= 0 ? e1 : e2;
        if (firstDrawn >= 0)
            DrawEmerald(large, 2 * 182 - 80, 2 * (height[0] >> 8) - 64, 160, 128, kLarge[fl][0], kLarge[fl][1], 80, 64,
                        firstDrawn);
        if (e1 >= 0 && e2 >= 0)
            DrawEmerald(large, 2 * 272 - 80, 2 * (height[1] >> 8) - 64, 160, 128, kLarge[fl][0], kLarge[fl][1], 80,
                        64, e2);
        const char* line = won ? "EMERALD WON" : "WIN THE RACE TO KEEP IT";
        DrawPixText(line, 320 - PixTextWidth(line, 3) / 2, 52, 3, 0xFFFFFFFFu);
        ScreenDrawEnd(1);
        ScreenEndPass();
    }
    StopCD();
}
