// The balloon set of the balloon race: where the balloons float and in which colours, which
// are present for a local or a network race, and who collects them; and the ground shadows
// of the pick-ups.
#include "level/collectibles.h"

#include <cstring>

#include "core/balloon_set.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "net/net_protocol.h"
#include "net/network.h"
#include "render/render_char_sprites.h"

#define BALLOON_SHADOW_RAISE 50
#define BALLOON_SHADOW_HALF 35
// A racer takes a balloon within this squared distance (units): about 128.
#define BALLOON_REACH_SQ 0x3FFF
#define BALLOON_POP_RENDER_STATE 0x30001
#define BALLOON_POP_SFX 22
// Random() / 1928 is a balloon index 0-16.
#define BALLOON_DRAW_DIV 1928
#define BALLOON_SWAPS 32

static int32_t s_collectVertexBuf[BALLOON_COUNT][12];

// Balloon colours (R, G, B).
static const int32_t s_itemPositions[BALLOON_COUNT][3] = {
    {128, 64, 0},    {192, 32, 32},  {255, 0, 0},     {255, 64, 0},    {255, 128, 0},  {255, 192, 0},
    {255, 255, 0},   {192, 255, 0},  {128, 255, 0},   {64, 255, 128},  {0, 255, 255},  {64, 192, 255},
    {128, 128, 255}, {192, 64, 255}, {255, 0, 255},   {255, 0, 128},   {192, 32, 64},
};

static int DrawBalloonIndex() {
    int c = Random() / BALLOON_DRAW_DIV;
    return c < BALLOON_COUNT ? c : BALLOON_COUNT - 1;
}

// Balloon i at row `row` of the track's position table, with its shadow; absent when the
// track has no table.
static void PlaceBalloon(int i, int row) {
    BalloonRecord& b = g_balloonArray[i];
    b.state = BALLOON_ABSENT;
    g_collectVertexPtrs[i] = nullptr;
    const int32_t(*table)[3] = CollectPosTable(g_trackId);
    if (!table || row < 0 || row >= BALLOON_COUNT) {
        b.posX = b.posY = b.posZ = 0;
        return;
    }
    b.posX = table[row][0];
    b.posY = table[row][1];
    b.posZ = table[row][2];
    BuildGroundShadowQuad(b.posX, b.posY + BALLOON_SHADOW_RAISE, b.posZ, s_collectVertexBuf[i], BALLOON_SHADOW_HALF);
    g_collectVertexPtrs[i] = s_collectVertexBuf[i];
}

static void SetBalloonColour(int i, int row) {
    row = row >= 0 && row < BALLOON_COUNT ? row : i;
    g_balloonArray[i].colorR = s_itemPositions[row][0];
    g_balloonArray[i].colorG = s_itemPositions[row][1];
    g_balloonArray[i].colorB = s_itemPositions[row][2];
}

static void ClearBalloonSet() {
    memset(g_balloonArray, 0, sizeof(g_balloonArray));
    for (int i = 0; i < BALLOON_COUNT; i++) {
        g_balloonArray[i].state = BALLOON_ABSENT;
        g_collectVertexPtrs[i] = nullptr;
    }
    memset(g_resultModelIndices, 0, sizeof(g_resultModelIndices));
}

void InitCollectibles_SP() {
    ClearBalloonSet();
    for (int i = 0; i < BALLOON_COUNT; i++)
        PlaceBalloon(i, i);
    if (g_raceSubMode != SUBMODE_BALLOON || !CollectPosTable(g_trackId))
        return;
    // One racer hunts 5 of the 17, two 9, three 13; four or more all of them in order.
    int n = g_numPlayers;
    for (int j = 0; j <= 4 * n && j < BALLOON_COUNT; j++) {
        int c = j;
        if (4 * n <= 12) {
            do
                c = DrawBalloonIndex();
            while (g_balloonArray[c].state != BALLOON_ABSENT);
        }
        g_balloonArray[c].state = BALLOON_PRESENT;
    }
}

void InitItems_SP() {
    for (int i = 0; i < BALLOON_COUNT; i++)
        SetBalloonColour(i, i);
    // Only a balloon race shows the colours: other races leave the random generator as it
    // is, so the weather of the races after them is what it was.
    if (g_raceSubMode != SUBMODE_BALLOON)
        return;
    for (int k = 0; k < BALLOON_SWAPS; k++) {
        int a, b;
        do {
            a = DrawBalloonIndex();
            b = DrawBalloonIndex();
        } while (a == b);
        BalloonRecord& ra = g_balloonArray[a];
        BalloonRecord& rb = g_balloonArray[b];
        int32_t r = ra.colorR, g = ra.colorG, bl = ra.colorB;
        ra.colorR = rb.colorR;
        ra.colorG = rb.colorG;
        ra.colorB = rb.colorB;
        rb.colorR = r;
        rb.colorG = g;
        rb.colorB = bl;
    }
}

/*
 * Placement words: 17 little-endian u16 at bytes 12-45 of the lobby's race settings record
 * (g_netGameInfoDest); low byte the row of the track's position table, high byte the row of
 * the colour table. A client's copy came from the host, so both bytes are range-checked: a
 * word with a row out of range leaves its balloon absent (position) or in its own colour.
 */
void InitItems_MP() {
    ClearBalloonSet();
    int last = 4 * g_numViewports;
    for (int i = 0; i < BALLOON_COUNT; i++)
        SetBalloonColour(i, i);
    for (int i = 0; i <= last && i < BALLOON_COUNT; i++) {
        uint16_t w = NetGetU16(g_netGameInfoDest + NET_BALLOON_WORDS_OFFSET + 2 * i);
        int row = w & 0xFF, colour = w >> 8;
        SetBalloonColour(i, colour);
        PlaceBalloon(i, row);
        if (g_collectVertexPtrs[i])
            g_balloonArray[i].state = BALLOON_PRESENT;
    }
}

void ShuffleCollectiblePlacement() {
    NetBuildBalloonPlacement(g_netGameInfoDest);
}

void CollectiblePickupCheck() {
    // Once a network race's result is settled, the counts it carries stay as they are.
    if (NetRaceResultFinal())
        return;
    int racers = g_numPlayers < 0 ? 0 : g_numPlayers > 5 ? 5 : g_numPlayers;
    for (int i = 0; i < BALLOON_COUNT; i++) {
        BalloonRecord& b = g_balloonArray[i];
        if (b.state == BALLOON_ABSENT)
            continue;
        // Every racer in reach this tick takes it, not only the first.
        for (int r = 0; r < racers; r++) {
            Player* p = &g_playerBase[r];
            int64_t dx = (p->posX >> 12) - b.posX;
            int64_t dy = -(p->posY >> 12) - b.posY;
            int64_t dz = (p->posZ >> 12) - b.posZ;
            if (dx * dx + dy * dy + dz * dz > BALLOON_REACH_SQ)
                continue;
            if (p->collisionCount >= 0 && p->collisionCount < BALLOONS_TO_WIN)
                g_resultModelIndices[r * BALLOONS_TO_WIN + p->collisionCount] = i;
            p->collisionCount++;
            g_effectPosItemBurst[0] = Wrap32(static_cast<int64_t>(b.posX) * 256);
            g_effectPosItemBurst[1] = Wrap32(-static_cast<int64_t>(b.posY) * 256);
            g_effectPosItemBurst[2] = Wrap32(static_cast<int64_t>(b.posZ) * 256);
            b.state = BALLOON_ABSENT;
            p->renderState = BALLOON_POP_RENDER_STATE;
            p->sfxTrigger = BALLOON_POP_SFX;
        }
    }
}

void BuildGroundShadowQuad(int x, int y, int z, int32_t quad[12], int halfSize) {
    GroundSquareCorners(x, y, z, halfSize, quad);
}
