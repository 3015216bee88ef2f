// The race HUD.
#include "render/hud_full.h"

#include "persist/ghost.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "net/network.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "persist/save.h"
#include "sound/sound.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "render/sky_render.h"
#include "render/camera.h"
#include "render/render_char_sprites.h"
#include "render/render_track_d3d.h"

// Nonzero lets DrawTimerAndStatus draw the minimap, which also needs no demo running and a wide
// viewport.
int g_minimapToggle = 1;

namespace {

// Quads are drawn with the modulate texture mode, so opaque white leaves the texture's colours
// unchanged.
const uint32_t kWhite = 0xFFFFFFFFu;
// The largest time the digits can show: 99:59.99 (tens of minutes is a single digit).
const int kMaxShownTime = 100 * 3600 - 1;

// Bonus character whose tokens lie on the track (by track id), or -1.
const int s_tokenRivalChar[6] = {-1, 5, 6, 8, 7, -1};
// Map offset (a, b) per track in a left/right split.
const int s_mmViewportTable[6][2] = {{44, 43}, {-3, -7}, {2, 2}, {-16, -7}, {4, -2}, {-4, 1}};

// A source cell, in texels of a 256 x 256 page.
struct TexRect {
    int u, v, w, h;
};

// Placement badges for places 1-5 (icon page).
const TexRect s_placeBadge[5] = {
    {192, 169, 63, 43}, {0, 212, 64, 44}, {64, 212, 64, 44}, {128, 212, 64, 44}, {192, 212, 63, 43}};
// Both banners are drawn doubled: the win banner when the viewer finished ahead, the lose banner
// otherwise.
const TexRect s_winBanner = {64, 108, 96, 37};
const TexRect s_loseBanner = {64, 145, 96, 38};

// Ten characters are allowed. The face cells start at charId x 16 and charId x 24, so id 9 still
// ends inside the 256-texel page, at 160 and 240.
bool ValidChar(int charId) {
    return charId >= 0 && charId < 10;
}

bool ValidPlace(int place) {
    return place >= 1 && place <= 5;
}

int ClampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Places outside 1-5 draw nothing, and the badge is scaled to w x h whatever the cell's size.
void DrawBadge(int x, int y, int w, int h, int place) {
    if (!ValidPlace(place))
        return;
    TexRect r = s_placeBadge[place - 1];
    DrawTexturedQuad(x, y, HUD_DEPTH, w, h, g_tpageObjects, r.u, r.v, r.w, r.h, kWhite);
}

// 16 x 16 cells on row 216, drawn at twice size.
void DrawSmallFace(int x, int y, int charId) {
    if (ValidChar(charId))
        DrawTexturedQuad(x, y, HUD_DEPTH, 32, 32, g_tpageObjects, charId * 16, 216, 16, 16, kWhite);
}

// 24 x 24 cells on row 232, drawn at twice size.
void DrawLargeFace(int x, int y, int charId) {
    if (ValidChar(charId))
        DrawTexturedQuad(x, y, HUD_DEPTH, 48, 48, g_tpageObjects, charId * 24, 232, 24, 24, kWhite);
}

// Place numbers are 16 x 8 cells after ten others on row 224: place 1 starts at u 160 and place 5
// at u 224.
void DrawPlaceNumber(int x, int y, int place) {
    if (ValidPlace(place))
        DrawTexturedQuad(x, y, HUD_DEPTH, 32, 16, g_tpageObjects, (place + 9) * 16, 224, 16, 8, kWhite);
}

// One large digit (0-9) of the digit page, 16 x 32.
void DrawBigDigit(int x, int y, int digit) {
    // Digit cells are 8 x 16 at u = digit x 8 on row 136. Values outside 0-9 are clamped, so 12
    // shows as 9.
    digit = ClampInt(digit, 0, 9);
    DrawTexturedQuad(x, y, HUD_DEPTH, 16, 32, g_tpageParallax1, digit * 8, 136, 8, 16, kWhite);
}

// Icon, count, slash and the digit 5: the token and balloon counters.
void DrawCountOfFive(int y, int iconU, int count) {
    // The first argument is y; the x positions are fixed at 16, 56, 74 and 84. A count above 9
    // shows as 9.
    DrawTexturedQuad(16, y, HUD_DEPTH, 32, 32, g_tpageObjects, iconU, 112, 16, 16, kWhite);
    DrawBigDigit(56, y, count);
    DrawTexturedQuad(74, y + 4, HUD_DEPTH, 10, 26, g_tpageObjects, 172, 138, 5, 13, kWhite);
    DrawBigDigit(84, y, 5);
}

struct TimeDigits {
    int d[6];   // minutes tens, units, seconds tens, units, hundredths tens, units
};

// Times are in frames at 60 a second (3600 a minute). Example: 4,530 frames is 1 minute, 15
// seconds and 30 frames, and 30 x 100 / 60 = 50 hundredths, giving 01:15.50. Hundredths reach 98
// at most (59 frames), so the clamp's top of 359,999 shows 99:59.98. Negative times show zero.
TimeDigits SplitTime(int t) {
    t = ClampInt(t, 0, kMaxShownTime);
    int minutes = t / 3600;
    int seconds = t / 60 % 60;
    int hundredths = t % 60 * 100 / 60;
    return {{t / 36000, minutes % 10, seconds / 10, seconds % 10, hundredths / 10, hundredths % 10}};
}

// Five racer slots; returns NULL when the player array is not set or i is out of range.
Player* HudPlayer(int i) {
    if (!g_playerBase || i < 0 || i >= 5)
        return nullptr;
    return &g_playerBase[i];
}

// The time-attack ghost (racer 1) flickers: hidden on frames of the blink phase.
bool GhostHiddenThisFrame(int i) {
    // Hides only racer slot 1, in a normal or reverse time attack with a ghost recording, while
    // g_ghostToggle is 1 and g_raceOrder[2] is nonzero. The minimap skips that racer's marker
    // then.
    return i == 1 && g_raceType == RACE_TIMEATTACK &&
           (g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE) && g_ghostTotalFrames > 0 &&
           g_ghostToggle == 1 && g_raceOrder[2] != 0;
}

// Both split tests are false unless exactly two humans play.
bool LeftRightSplit() {
    return g_numHumans == 2 && g_viewportIndex == 1;
}

bool TopBottomSplit() {
    return g_numHumans == 2 && g_viewportIndex == 0;
}

// Bits 24 and up of a lap time are a flag that DrawLapTime reads as a digit-set choice, so the sum
// keeps only the low 24 bits of each lap. Example: 0x1000E10 counts as 3,600 frames.
int LapSum(const Player* p) {
    return (p->lap1Time & 0xFFFFFF) + (p->lap2Time & 0xFFFFFF) + (p->lap3Time & 0xFFFFFF);
}

// The championship check comes first, whatever the number of humans: player 0 gets the win banner
// only when strictly ahead of player 1. With one human, a special race draws three fixed pieces.
// Any other race draws the place badge, then, outside a network session, a podium banner for
// places 1-3 and the finishers' faces. Two humans get a win or lose banner, and more get the badge
// alone.
void DrawPostRace(const Player* p, int lapColumn) {
    if (g_raceType == RACE_CHAMPIONSHIP) {
        const Player* p0 = HudPlayer(0);
        const Player* p1 = HudPlayer(1);
        if (p0 && p1 && p0->racePosition < p1->racePosition)
            DrawTexturedQuad(224, 82, HUD_DEPTH, 192, 74, g_tpageObjects, s_winBanner.u, s_winBanner.v,
                             s_winBanner.w, s_winBanner.h, kWhite);
        else
            DrawTexturedQuad(224, 82, HUD_DEPTH, 192, 76, g_tpageObjects, s_loseBanner.u, s_loseBanner.v,
                             s_loseBanner.w, s_loseBanner.h, kWhite);
        return;
    }
    if (g_numHumans <= 1) {
        if (g_raceType == RACE_SPECIAL) {
            DrawTexturedQuad(94, 64, HUD_DEPTH, 324, 52, g_tpageObjects, 0, 24, 162, 26, kWhite);
            DrawTexturedQuad(448, 64, HUD_DEPTH, 100, 54, g_tpageObjects, 0, 50, 50, 27, kWhite);
            DrawTexturedQuad(111, 128, HUD_DEPTH, 418, 52, g_tpageObjects, 0, 77, 209, 26, kWhite);
            return;
        }
        DrawBadge(256, 96, 128, 96, p->racePosition);
        if (g_netSessionActive)
            return;
        if (p->racePosition >= 1 && p->racePosition <= 3)
            DrawTexturedQuad(64, 32, HUD_DEPTH, 512, 48, g_tpageObjects, 0, 0, 256, 24, kWhite);
        int n = ClampInt(g_numPlayers, 0, 5);
        for (int i = 0; i < n; i++) {
            const Player* r = HudPlayer(i);
            if (!r || !ValidPlace(r->racePosition))
                continue;
            // Faces line up by place, from x 176 for place 1 to x 432 for place 5, so racers
            // sharing a place overlap.
            int x = r->racePosition * 64 + 112;
            DrawSmallFace(x, 400, r->charId);
            if (lapColumn)
                DrawPlaceNumber(x, 382, r->racePosition);
        }
        return;
    }
    if (g_numHumans == 2) {
        bool tb = TopBottomSplit();
        if (p->racePosition == 1)
            DrawTexturedQuad(tb ? 96 : 64, 82, HUD_DEPTH, 192, 74, g_tpageObjects, s_winBanner.u, s_winBanner.v,
                             s_winBanner.w, s_winBanner.h, kWhite);
        else
            DrawTexturedQuad(tb ? 352 : 64, 82, HUD_DEPTH, 192, 76, g_tpageObjects, s_loseBanner.u,
                             s_loseBanner.v, s_loseBanner.w, s_loseBanner.h, kWhite);
        return;
    }
    DrawBadge(256, 96, 128, 96, p->racePosition);
}

// Rows are 44 apart by race position, falling back to slot order when a position is outside 1-5.
// The viewport's own racer gets the large face. Example: position 3 puts a small face at y 224.
void DrawPositionLadder(int vp) {
    for (int i = 0; i < 5; i++) {
        const Player* r = HudPlayer(i);
        if (!r)
            continue;
        int e = ValidPlace(r->racePosition) ? r->racePosition : i + 1;
        int y = (e - 1) * 44;
        if (i == vp) {
            DrawLargeFace(24, y + 128, r->charId);
            DrawPlaceNumber(74, y + 160, e);
        } else {
            DrawSmallFace(32, y + 136, r->charId);
            DrawPlaceNumber(66, y + 152, e);
        }
    }
}

// The sprite row v picks the picture, and d grows as the intro runs. The quad is centred on the
// viewport, starts at 128 x 68 and widens by 64/24 and 34/24 on each side per step of d. Example:
// countdown 45 gives d 14 and half sizes 101 and 53.
void DrawStartGraphics() {
    int cx = 320, cy = 120;
    if (LeftRightSplit())
        cx = 160;
    else if (TopBottomSplit())
        cy = 60;
    int v, d;
    if (g_introTimer != 0) {
        v = 176;
        d = 60 - g_introTimer;
    } else if (g_introCountdown >= 30 && g_introCountdown <= 59) {
        v = 108;
        d = 29 - (g_introCountdown - 30);
    } else if (g_introCountdown >= 1 && g_introCountdown <= 29) {
        // Under the network hold, the picture is skipped on 7 of every 16 frames, those where
        // g_totalFrames & 15 is 0 to 6.
        v = 142;
        d = 29 - g_introCountdown;
        // A network race held at the start blinks its last picture until everyone is ready.
        if (g_netGameStartState == 3 && g_introCountdown == 3 && !g_netReadyFlag && (g_totalFrames & 15) <= 6)
            return;
    } else {
        return;
    }
    // A d of -24 or below makes hw 0 or less and nothing is drawn, which happens when g_introTimer
    // is 84 or more.
    d = ClampInt(d, -60, 600);
    int hw = d * 64 / 24 + 64;
    int hh = d * 34 / 24 + 34;
    if (hw <= 0 || hh <= 0)
        return;
    DrawTexturedQuad(cx - hw, cy - hh, HUD_DEPTH, 2 * hw, 2 * hh, g_tpageObjects, 0, v, 64, 34, kWhite);
}

// Rings, ladder, badge and counters during the race.
void DrawRaceStatus(Player* p, int vpIndex, bool tb, bool wide) {
    // Rings are hidden in time attack and replays. The ring icon's frame runs backwards from cell
    // 15 to 0, and the count is clamped to 999 to fit three digits.
    if (g_raceType != RACE_TIMEATTACK && g_demoMode != DEMO_REPLAY) {
        DrawTexturedQuad(16, 16, HUD_DEPTH, 32, 32, g_tpageCharBase, (15 - (g_ringAnimFrame & 15)) * 16, 0, 16, 16,
                         kWhite);
        int rings = ClampInt(p->ringCount, 0, 999);
        DrawBigDigit(56, 16, rings / 100);
        DrawBigDigit(72, 16, rings / 10 % 10);
        DrawBigDigit(88, 16, rings % 10);
    }

    if (g_raceType == RACE_GP)
        DrawPositionLadder(vpIndex);

    bool balloon = g_raceSubMode == SUBMODE_BALLOON;
    // A multiplayer balloon race shows no place badge. The badge sits bottom left, or at the right
    // in a top/bottom split.
    if (!(g_raceType == RACE_MULTIPLAYER && balloon)) {
        if (g_raceType == RACE_MULTIPLAYER || g_raceType == RACE_CHAMPIONSHIP) {
            DrawBadge(tb ? 544 : 16, tb ? 164 : 404, 80, 60, p->racePosition);
        } else if (g_raceType == RACE_GP && !balloon && g_trackId >= 1 && g_trackId <= 4) {
            // A balloon race's count takes the token count's place.
            int rival = s_tokenRivalChar[g_trackId];
            // Tracks 1-4 each name a bonus character, and the counter shows while the save byte at
            // 6 + that id is not 2. DrawCountOfFive takes y first, so this is row 432 with the
            // icon at u 176.
            if (rival >= 0 && g_saveBlock[6 + rival] != 2)
                DrawCountOfFive(432, 176, g_p1CollectionCount);
        }
    }
    // The balloon count uses the icon at u 128 and the racer's collisionCount, and narrow
    // viewports skip it.
    if (balloon && wide)
        DrawCountOfFive(tb ? 192 : 432, 128, p->collisionCount);
}

}  // namespace

// Turns a HUD rectangle into one screen quad. Positions are scaled by the projection scale / 512
// (s is about 1/512) and offset from the clip rectangle's corner, and quads wholly outside the
// clip rectangle are dropped. Pages not READY draw nothing. Example: with a scale of 640, x 256
// lands about 320 pixels right of g_clipLeft.
void DrawTexturedQuad(int xPos, int yPos, float depth, int width, int height, int tpage, int uvX, int uvY,
                      int uvW, int uvH, uint32_t color) {
    if (tpage < 0 || tpage >= TPAGE_COUNT || g_tpageStateArray[tpage] != TPAGE_READY)
        return;
    const float s = 0.00195312f;
    float sxScale = static_cast<float>(g_projScaleXCurrent) * s;
    float syScale = static_cast<float>(g_projScaleY) * s;
    float x0 = static_cast<float>(xPos) * sxScale + static_cast<float>(g_clipLeft);
    float x1 = x0 + static_cast<float>(width) * sxScale;
    if (static_cast<float>(g_clipLeft) > x1 || x0 > static_cast<float>(g_clipRight))
        return;
    float y0 = static_cast<float>(yPos) * syScale + static_cast<float>(g_clipTop);
    float y1 = y0 + static_cast<float>(height) * syScale;
    if (static_cast<float>(g_clipTop) > y1 || y0 > static_cast<float>(g_clipBottom))
        return;
    // sz is depth over the far plane, which is 88,064 when none is set, and rhw is 1 / depth. The
    // negated test below also turns a NaN depth into 1.
    float farClip = g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
    // A rectangle at or behind the eye would divide by zero; it sits on the near plane instead.
    if (!(depth >= 1.0f))
        depth = 1.0f;
    // UVs are inset by half a texel (1/512) on each side, so filtering does not pick up the
    // neighbouring cell. Example: uvX 0 and uvW 16 give u from 0.00195 to 0.0605.
    float ua = static_cast<float>(uvX) / 256.0f + 1.0f / 512.0f;
    float ub = static_cast<float>(uvX + uvW) / 256.0f - 1.0f / 512.0f;
    float va = static_cast<float>(uvY) / 256.0f + 1.0f / 512.0f;
    float vb = static_cast<float>(uvY + uvH) / 256.0f - 1.0f / 512.0f;
    RenderVertex v[4];
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {ua, ub, ub, ua};
    const float vs[4] = {va, va, vb, vb};
    for (int k = 0; k < 4; k++) {
        v[k].sx = xs[k];
        v[k].sy = ys[k];
        v[k].sz = depth / farClip;
        v[k].rhw = 1.0f / depth;
        v[k].color = color;
        v[k].specular = 0;
        v[k].u = us[k];
        v[k].v = vs[k];
    }
    R_SetTexture(tpage);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_DrawQuad(v);
}

void DrawTimer(int xPos, int yPos, float depth, int timeInFrames, int displayMode) {
    (void)displayMode;   // the race HUD's layout is the only one in use
    TimeDigits t = SplitTime(timeInFrames);
    // Digits sit in pairs with 6-unit gaps at 32 and 70, where the two separators are drawn from
    // the 3 x 16 cell at u 80, just after the ten digits.
    static const int digitX[6] = {0, 16, 38, 54, 76, 92};
    for (int k = 0; k < 6; k++)
        DrawTexturedQuad(xPos + digitX[k], yPos, depth, 16, 32, g_tpageParallax1, t.d[k] * 8, 136, 8, 16, kWhite);
    DrawTexturedQuad(xPos + 32, yPos, depth, 6, 32, g_tpageParallax1, 80, 136, 3, 16, kWhite);
    DrawTexturedQuad(xPos + 70, yPos, depth, 6, 32, g_tpageParallax1, 80, 136, 3, 16, kWhite);
}

void DrawLapTime(int xPos, int yPos, int lapTimeValue) {
    uint32_t value = static_cast<uint32_t>(lapTimeValue);
    // Values of 0x1000000 and up, negative ones included, take the digit set 64 texels to the
    // right. The time shown is the low 24 bits.
    int base = value >= 0x1000000u ? 64 : 0;
    TimeDigits t = SplitTime(static_cast<int>(value & 0xFFFFFFu));
    // Small digits are 6 x 8 cells on row 128, drawn at twice size; the separators use the 2-texel
    // cell at base + 60.
    static const int digitX[6] = {0, 12, 28, 40, 56, 68};
    for (int k = 0; k < 6; k++)
        DrawTexturedQuad(xPos + digitX[k], yPos, HUD_DEPTH, 12, 16, g_tpageParallax1, base + t.d[k] * 6, 128, 6, 8,
                         kWhite);
    DrawTexturedQuad(xPos + 24, yPos, HUD_DEPTH, 4, 16, g_tpageParallax1, base + 60, 128, 2, 8, kWhite);
    DrawTexturedQuad(xPos + 52, yPos, HUD_DEPTH, 4, 16, g_tpageParallax1, base + 60, 128, 2, 8, kWhite);
}

void DrawReverseIndicator(Player* player) {
    if (!player)
        return;
    bool applies = g_raceType == RACE_GP || (g_raceType == RACE_MULTIPLAYER && g_raceSubMode == SUBMODE_NORMAL);
    if (!applies || g_postRaceCameraMode)
        return;
    // Progress is compared unsigned, as the lap logic keeps it.
    uint32_t progress = static_cast<uint32_t>(player->trackProgress);
    uint32_t high = static_cast<uint32_t>(player->progressHighWater);
    // A drop of more than 0xE00000 below the high-water mark counts as going the wrong way. Beyond
    // 0x2800000, the mark is simply reset to the current progress with no warning. Otherwise the
    // mark moves to 0xE00001 above progress, so standing still keeps retriggering; the sound and
    // the timer boost happen only when the timer is 9 or less.
    if (progress + 0xE00000u < high) {
        if (progress + 0x2800000u < high) {
            player->progressHighWater = static_cast<int32_t>(progress);
        } else {
            player->progressHighWater = static_cast<int32_t>(progress + 0xE00001u);
            // Example: from 0 the timer jumps to 32. Since it is drawn while above 15 and counted
            // down by one per unpaused frame, the sign shows for 17 frames and then cannot
            // retrigger for 6 more.
            if (player->wrongWayTimer <= 9) {
                if (!g_isPaused)
                    PlaySoundEffect(1, 0, 0);
                player->wrongWayTimer = static_cast<int16_t>(player->wrongWayTimer + 32);
            }
        }
    }
    if (player->wrongWayTimer > 15) {
        int x = LeftRightSplit() ? 104 : 264;
        int y = LeftRightSplit() ? 164 : 16;
        DrawTexturedQuad(x, y, HUD_DEPTH, 112, 52, g_tpageObjects, 64, 184, 56, 26, kWhite);
    }
    // While paused, the timer freezes and no sound plays, but the high-water mark still moves.
    if (!g_isPaused && player->wrongWayTimer > 0)
        player->wrongWayTimer = static_cast<int16_t>(player->wrongWayTimer - 1);
}

// The map sits bottom right at full screen. A left/right split places it from per-track offsets,
// doubled (track 0: 128 - 88 = 40, 320 - 86 = 234); a top/bottom split puts it at y 64, on the
// left in normal races. Markers use a per-track scale and centre. With the default half of 116, a
// racer at posX >> 12 = 0 lands 99 units right of the map's corner before the marker is centred.
void DrawMinimapWidget(Player* vpPlayer) {
    int mapX = 432, mapY = 304;
    if (g_numHumans == 2) {
        if (LeftRightSplit()) {
            int t = g_trackId >= 0 && g_trackId < 6 ? g_trackId : 0;
            mapX = 128 - 2 * s_mmViewportTable[t][0];
            mapY = 320 - 2 * s_mmViewportTable[t][1];
        } else {
            mapX = g_raceSubMode == SUBMODE_NORMAL ? 16 : 432;
            mapY = 64;
        }
    }
    DrawTexturedQuad(mapX, mapY, HUD_DEPTH, 192, 160, g_tpageParallax1, 128, 0, 96, 80, kWhite);
    int scale = 232, cx = 11575, cz = 10475;
    if (g_trackId == TRACK_VESPIN_RUIN) {
        scale = 278;
        cx = 13870;
        cz = 12552;
    } else if (g_trackId == TRACK_GLIMAR_EMERALD) {
        scale = 348;
        cx = 17362;
        cz = 15712;
    }
    int half = scale / 2;
    // Slots are walked from last to first. The viewer's marker is 20 x 20 at depth 4, and the
    // others are 16 x 16 at depth slot + 5. Icons are cells five to a row from (128, 80), so
    // charId 7 takes u 160, v 96.
    for (int i = ClampInt(g_numPlayers, 0, 5) - 1; i >= 0; i--) {
        Player* r = HudPlayer(i);
        if (!r || !ValidChar(r->charId))
            continue;
        if (GhostHiddenThisFrame(i))
            continue;
        bool own = r == vpPlayer;
        int h = own ? 10 : 8;
        int x = mapX + (cx + (r->posX >> 12)) / half - h;
        int y = mapY + (cz - (r->posZ >> 12)) / half - h;
        float depth = own ? 4.0f : static_cast<float>(i + 5);
        DrawTexturedQuad(x, y, depth, 2 * h, 2 * h, g_tpageParallax1, 16 * (r->charId % 5 + 8),
                         16 * (r->charId / 5 + 5), 16, 16, kWhite);
    }
}

// Draws one viewport's HUD. lapColumn needs a full screen width above 159 in a left/right split
// and above 319 otherwise; wide holds with up to two humans or a width above 159.
// DrawReverseIndicator runs first because it also updates the player's wrong-way state.
void DrawTimerAndStatus(int vpIndex) {
    Player* p = HudPlayer(vpIndex);
    if (!p)
        return;
    bool lr = LeftRightSplit();
    bool tb = TopBottomSplit();
    int lapColumn = g_screenWidthFull > (lr ? 159 : 319);
    bool wide = g_numHumans <= 2 || g_screenWidthFull > 159;

    DrawReverseIndicator(p);

    if (!g_postRaceCameraMode) {
        int timerX = lr ? 192 : 512;
        DrawTimer(timerX, 16, HUD_DEPTH, LapSum(p), 1);
        // Lap rows appear only in normal or reverse races. Each lap passes its own flag bits on to
        // DrawLapTime.
        if ((g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE) && lapColumn) {
            DrawLapTime(timerX + 32, 52, p->lap1Time);
            DrawLapTime(timerX + 32, 70, p->lap2Time);
            DrawLapTime(timerX + 32, 88, p->lap3Time);
        }
        int iconX = (lr ? 152 : 472) + (wide ? 0 : 120);
        // Character 3's icon shows when its ability timer is 0, or when the timer is above 300
        // while g_collectAnimTimer is 7 or less. Characters 4 and 8 show theirs with ten rings or
        // more and the timer at 0.
        if (p->charId == 3) {
            if (p->abilityTimer == 0 || (g_collectAnimTimer <= 7 && p->abilityTimer > 300))
                DrawTexturedQuad(iconX, 16, HUD_DEPTH, 32, 32, g_tpageObjects, 144, 112, 16, 16, kWhite);
        } else if (p->charId == 4 || p->charId == 8) {
            if (p->ringCount > 9 && p->abilityTimer == 0)
                DrawTexturedQuad(iconX, 16, HUD_DEPTH, 32, 32, g_tpageObjects, 160, 112, 16, 16, kWhite);
        }
    }

    // Tag mode lists slots 1-4 at fixed rows in place of the race status, with a large face for
    // finishState 2.
    if (g_raceSubMode == SUBMODE_TAG) {
        static const int rowY[4] = {104, 176, 248, 320};
        for (int i = 1; i <= 4; i++) {
            const Player* r = HudPlayer(i);
            if (!r)
                continue;
            int y = rowY[i - 1];
            if (r->finishState == 2)
                DrawLargeFace(16, y - 8, r->charId);
            else
                DrawSmallFace(24, y, r->charId);
        }
    } else if (g_postRaceCameraMode) {
        // Post-race returns early, so no start sounds, start graphics or minimap follow.
        DrawPostRace(p, lapColumn);
        return;
    } else {
        DrawRaceStatus(p, vpIndex, tb, wide);
    }

    // In split screen only viewport 0 plays the countdown sounds, so each plays once; a network
    // game plays them in every viewport.
    if (vpIndex == 0 || g_isNetworkGame) {
        if (g_introCountdown == 59)
            PlaySoundEffect(53, 0, 0);
        if (g_introCountdown == 29)
            PlaySoundEffect(54, 0, 0);
        if (g_introTimer == 60)
            PlaySoundEffect(55, 0, 0);
    }

    DrawStartGraphics();

    if (g_demoMode == DEMO_NONE && g_minimapToggle && wide)
        DrawMinimapWidget(p);
}
