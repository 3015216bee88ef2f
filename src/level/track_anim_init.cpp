// Set-up of the animated track objects of a level: animation words, texture-animation and
// door-picture registrations, per-track polygon edits, hidden objects and pick-up shadows.
#include "level/track_anim_init.h"

#include <cstring>
#include <initializer_list>

#include "anim/model_load.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "level/collectibles.h"
#include "level/track_anim.h"
#include "level/track_objects.h"
#include "level/track_world.h"
#include "persist/progress.h"
#include "render/gl/texture.h"
#include "render/render_char_sprites.h"
#include "track/moving_platforms.h"
#include "track/track_load.h"

namespace {

// Hide lists, -1 terminated: time attack, multiplayer (its first five are the tokens), always.
const int s_hideTimeAttack[6][11] = {
    {-1},
    {606, 607, 502, 604, 605, 498, 601, 500, -1},
    {1015, 1014, 1013, 1012, 898, 896, 897, 992, 991, 707, -1},
    {783, 987, 988, 989, 990, 807, 808, 780, 981, 982, -1},
    {779, 981, 982, 983, 984, 777, 781, 778, 979, 980, -1},
    {-1}};
// Indexed by track id like the other tables here. Each row is a leading part of the time-attack
// row for the same track, and InitObjectVisibility reuses its first five entries as the token list
// when it hides a rival's tokens in grand prix.
const int s_hideMultiplayer[6][8] = {
    {-1},
    {606, 607, 502, 604, 605, 498, -1},
    {1015, 1014, 1013, 1012, 898, 896, 897, -1},
    {783, 987, 988, 989, 990, 807, 808, -1},
    {779, 981, 982, 983, 984, 777, 781, -1},
    {-1}};
// Applied in every race kind, after whichever of the two lists above the race kind selects.
const int s_hideAlways[6][10] = {
    {-1},
    {547, 543, 541, 542, 545, 549, 548, 544, 546, -1},
    {981, 982, 983, 984, 985, 986, 987, 988, 989, -1},
    {972, 973, 974, 975, 976, 977, 978, 979, 980, -1},
    {838, 839, 840, 841, 842, 843, 844, 845, 846, -1},
    {879, 880, 881, 882, 883, 884, 885, 886, 888, -1}};

// The track's rival character (grand prix tokens), and each emerald with its save word.
const int s_rivalChar[6] = {-1, 5, 6, 8, 7, -1};
// Each pair is {object, save word}. In grand prix the object is hidden when its save word reads 2,
// and an object of -1 skips the pair without reading the word.
const int s_emeraldSaveWords[6][2][2] = {
    {{-1, 0}, {-1, 0}}, {{498, 16}, {-1, 0}}, {{896, 18}, {897, 17}},
    {{807, 19}, {808, 20}}, {{781, 21}, {777, 22}}, {{-1, 0}, {-1, 0}}};

// Pick-ups with shadows: tokens (slots 0-4), emeralds (5, 6), spinners (7-9).
const int s_shadowTokens[6][5] = {{-1, -1, -1, -1, -1},
                                  {606, 607, 502, 604, 605},
                                  {1015, 1014, 1013, 1012, 898},
                                  {783, 987, 988, 989, 990},
                                  {779, 981, 982, 983, 984},
                                  {-1, -1, -1, -1, -1}};
// The same emerald objects as the save-word table; -1 entries reach BuildShadow, which ignores
// them.
const int s_shadowEmeralds[6][2] = {{-1, -1}, {498, -1}, {896, 897}, {807, 808}, {781, 777}, {-1, -1}};
// These fill slots 7 to 9 in order, with quads of half-size 45, against 40 for emeralds and 30 for
// tokens.
const int s_shadowSpinners[6][3] = {{-1, -1, -1}, {601, 500, -1}, {992, 991, 707},
                                    {780, 981, 982}, {778, 979, 980}, {-1, -1, -1}};

// Texture registrations beside descriptor 0: page, u start, u size, v start, v size, descriptor.
struct Registration {
    // Coordinates are in texture pixels. RegisterAnimPolygons shifts each left by 16 to compare
    // them with polygon UVs, so {5, 64, 64, 32, 32, 1} matches u from 0x400000 to 0x7FFFFF and v
    // from 0x200000 to 0x3FFFFF on page 5.
    int page, u, uSize, v, vSize, desc;
};
// A row ends at its first entry with page -1; rows holding four entries have no terminator and end
// with the array.
const Registration s_registrations[6][4] = {
    {{-1, 0, 0, 0, 0, 0}},
    {{5, 64, 64, 32, 32, 1}, {5, 128, 64, 0, 64, 2}, {-1, 0, 0, 0, 0, 0}},
    {{8, 0, 32, 0, 32, 3}, {8, 128, 64, 32, 32, 4}, {8, 208, 48, 16, 48, 5}, {3, 32, 32, 32, 32, 6}},
    {{4, 32, 32, 24, 40, 7}, {-1, 0, 0, 0, 0, 0}},
    {{2, 192, 64, 0, 64, 8}, {2, 128, 64, 0, 64, 9}, {2, 96, 32, 0, 64, 10}, {2, 32, 32, 0, 64, 11}},
    {{-1, 0, 0, 0, 0, 0}}};

// Door groups: mode and objects (-1 terminated; mode 0: no group).
struct DoorGroupDef {
    // 50 selects the band start 0x500000 in RegisterAnimatedGeometry; any other non-zero mode,
    // here 20, selects 0x680000.
    int mode;
    // Four objects at most, since the list needs room for its -1.
    int objects[5];
};
// The second index is the door group, which is also the slot of g_geometryAnimCtrl that records
// the group's entries.
const DoorGroupDef s_doorGroups[6][DOOR_GROUP_COUNT] = {
    {{0, {-1}}, {0, {-1}}, {0, {-1}}},
    {{20, {453, 603, -1}}, {50, {501, 602, -1}}, {0, {-1}}},
    {{50, {894, 1008, -1}}, {20, {893, 1007, -1}}, {20, {895, 1009, 1010, 1011, -1}}},
    {{50, {781, 983, 984, 985, -1}}, {20, {782, 986, -1}}, {0, {-1}}},
    {{50, {774, 978, -1}}, {50, {775, 977, -1}}, {20, {773, -1}}},
    {{50, {828, 829, 890, 891, -1}}, {50, {827, 889, -1}}, {0, {-1}}}};

// Inclusive at both ends.
int InRange(int32_t a, int32_t lo, int32_t hi) {
    return a >= lo && a <= hi;
}

// Axis 0 is u and 1 is v. The result is 1 only when all four corners fall inside, so a polygon
// straddling the rectangle's edge does not match.
int AllIn(const TrackPolygon& p, int axis, int32_t lo, int32_t hi) {
    for (int k = 0; k < 4; k++)
        if (!InRange(p.uv[k][axis], lo, hi))
            return 0;
    return 1;
}

// A new registry entry for polygon index poly; null when the registry is full.
AnimRegEntry* NewEntry(int poly, int desc) {
    // A negative count counts as full too. The static flag limits the message to one per run,
    // while every later call still returns null.
    if (g_animRegCount < 0 || g_animRegCount >= ANIM_REG_MAX) {
        static int s_fullLogged;
        if (!s_fullLogged)
            DebugLog("track animation: more than %d animated polygons, the rest stand still\n", ANIM_REG_MAX);
        s_fullLogged = 1;
        return nullptr;
    }
    // The post-increment leaves the new entry at index g_animRegCount - 1, which
    // RegisterAnimPolygons stores as the polygon's link.
    AnimRegEntry* e = &g_animRegTable[g_animRegCount++];
    e->polygon = poly;
    e->desc = desc;
    return e;
}

// Missing objects are skipped. A found one gets flags -1, the same value the collapse and
// knock-down code writes to take a piece out of the scene.
void HideObjectList(const int* list) {
    for (int k = 0; list[k] >= 0; k++)
        if (TrackObject* o = TrackObjectAt(list[k], "hidden object"))
            o->flags = -1;
}

// Polygon k of object idx into p; its store index, or -1.
int ReadObjectPolygon(int idx, int k, const char* what, TrackPolygon* p) {
    // The polygon in p is meaningful only when the result is not negative.
    int poly = TrackObjectPolygon(idx, k, what);
    if (poly < 0 || !ReadStorePolygon(poly, p))
        return -1;
    return poly;
}

// uv holds the four corners as u, v pairs in corner order; a negative page keeps the polygon's own
// page.
void SetPolygonUV(int idx, int k, int page, const int32_t uv[8], const char* what) {
    TrackPolygon p;
    int poly = ReadObjectPolygon(idx, k, what, &p);
    if (poly < 0)
        return;
    for (int c = 0; c < 4; c++) {
        p.uv[c][0] = uv[2 * c];
        p.uv[c][1] = uv[2 * c + 1];
    }
    if (page >= 0)
        p.tpage = static_cast<uint8_t>(page);
    WriteStorePolygon(poly, &p);
}

// Only the first and third angles are cleared, leaving the heading. The objects passed are the
// ones the knock-down and collapse sequences later turn from these angles.
void ZeroFirstAndThirdAngles(std::initializer_list<int> objects) {
    for (int idx : objects)
        if (TrackObject* o = TrackSceneryAt(idx, "turning scenery"))
            o->rotation[0] = o->rotation[2] = 0;
}

// Polygon 71 of the sign object becomes an upright rectangle of the texture. Corners 0 and 3 take
// the left u and 1 and 2 the right; 0 and 1 take the top v and 2 and 3 the bottom. The page is
// left as it was.
void SetSkyPolyVerts(int sign) {
    TrackPolygon p;
    int poly = ReadObjectPolygon(sign, 71, "sign face", &p);
    if (poly < 0)
        return;
    p.uv[0][0] = p.uv[3][0] = 0x800000;
    p.uv[1][0] = p.uv[2][0] = 0xBFFFFF;
    p.uv[0][1] = p.uv[1][1] = 0;
    p.uv[2][1] = p.uv[3][1] = 0x1FFFFF;
    WriteStorePolygon(poly, &p);
}

// Corners 0 and 2 trade both coordinates, and so do corners 1 and 3. In the corner order used by
// SetSkyPolyVerts, this turns polygons 12 and 54 of object 426 through half a turn.
void IslandExtras() {
    for (int k : {12, 54}) {
        TrackPolygon p;
        int poly = ReadObjectPolygon(426, k, "turned picture", &p);
        if (poly < 0)
            continue;
        for (int c = 0; c < 2; c++)
            for (int axis = 0; axis < 2; axis++) {
                int32_t t = p.uv[c][axis];
                p.uv[c][axis] = p.uv[c + 2][axis];
                p.uv[c + 2][axis] = t;
            }
        WriteStorePolygon(poly, &p);
    }
}

void CityExtras() {
    // Reel 0 is polygon +120, reel 1 +121, reel 2 +119; the third is drawn the other way up.
    for (int k = 119; k <= 121; k++) {
        TrackPolygon p;
        int poly = ReadObjectPolygon(696, k, "slot-machine reel", &p);
        if (poly < 0)
            continue;
        // Polygon 119 gets the small u on corners 0 and 3, and the others get it on 1 and 2, which
        // mirrors it in u. Only u and the page are set here, because UpdateSlotMachineReels
        // rewrites v every frame.
        int32_t outer = k == 119 ? 0x400000 : 0x5FFFFF, inner = k == 119 ? 0x5FFFFF : 0x400000;
        p.uv[0][0] = p.uv[3][0] = outer;
        p.uv[1][0] = p.uv[2][0] = inner;
        p.tpage = 8;
        WriteStorePolygon(poly, &p);
    }
    ZeroFirstAndThirdAngles({1005, 892});
}

void RuinExtras() {
    // Corner pairs for SetPolygonUV; both bands go on the base character page.
    const int32_t band797[8] = {0, 0xFFFFFF, 0x1FFFFF, 0xF80000, 0, 0xF00000, 0, 0xF00000};
    const int32_t band1006[8] = {0x4FFFFF, 0xFFFFFF, 0x300000, 0xF80000, 0x4FFFFF, 0xF00000, 0x4FFFFF, 0xF00000};
    SetPolygonUV(797, 0, g_tpageCharBase, band797, "colour band");
    SetPolygonUV(1006, 0, g_tpageCharBase, band1006, "colour band");
    ZeroFirstAndThirdAngles({786, 991, 993, 994, 789, 995, 996, 997});
}

// Polygons of the track (not the character models) on page tpage inside the rectangle.
void RegisterAnimPolygons(int tpage, int xStart, int xSize, int yStart, int ySize, int desc) {
    // Out-of-range descriptors register nothing.
    if (desc < 0 || desc >= ANIM_DESC_COUNT)
        return;
    // A descriptor page of -1 falls back to g_tpageExtra. The matched polygons are moved onto this
    // page.
    int page = g_animDescTable[desc].page < 0 ? g_tpageExtra : g_animDescTable[desc].page;
    // Example for the fixed first call, u 240 size 16 and v 32 size 32: u0 is 0xF00000, uSpan
    // 0x100000, v0 0x200000 and vSpan 0x200000.
    int32_t u0 = xStart << 16, uSpan = xSize << 16, v0 = yStart << 16, vSpan = ySize << 16;
    int end = TrackPolygonEnd();
    // Starts past the character-model polygons; a negative model count starts at 0.
    for (int i = g_modelPolygonCount < 0 ? 0 : g_modelPolygonCount; i < end; i++) {
        TrackPolygon p;
        if (!ReadStorePolygon(i, &p) || p.tpage != tpage || !AllIn(p, 0, u0, u0 + uSpan - 1) ||
            !AllIn(p, 1, v0, v0 + vSpan - 1))
            continue;
        AnimRegEntry* e = NewEntry(i, desc);
        // A full registry ends the scan for this rectangle. The remaining polygons keep their page
        // and get no link.
        if (!e)
            return;
        for (int c = 0; c < 4; c++) {
            // Every corner lies inside the rectangle, so each offset is the corner's distance from
            // the rectangle's origin, from 0 to span - 1.
            e->offset[2 * c] = (p.uv[c][0] - u0) % uSpan;
            e->offset[2 * c + 1] = (p.uv[c][1] - v0) % vSpan;
        }
        // The link holds the index of the entry just made, which ties the polygon to its stored
        // corner offsets.
        p.link = static_cast<int16_t>(g_animRegCount - 1);
        p.tpage = static_cast<uint8_t>(page);
        WriteStorePolygon(i, &p);
    }
}

// Calls fn(poly index, polygon) for each polygon of the listed objects on page g_tpageExtra.
template <typename Fn>
void ForDoorPolygons(const int* objects, Fn fn) {
    // Polygons outside the track part of the store, unreadable ones, and any not on g_tpageExtra
    // are passed over.
    for (int k = 0; objects[k] >= 0; k++) {
        TrackObject* o = TrackObjectAt(objects[k], "ring door picture");
        if (!o)
            continue;
        for (int j = 0; j < o->polygonCount; j++) {
            TrackPolygon p;
            int poly = o->firstPolygon + j;
            if (poly < g_modelPolygonCount || poly >= TrackPolygonEnd() || !ReadStorePolygon(poly, &p) ||
                p.tpage != g_tpageExtra)
                continue;
            fn(poly, p);
        }
    }
}

void RegisterAnimatedGeometry(int mode, int group, const int* objects) {
    // For mode 20, band A covers v 0x680000 to 0x7FFFFF and band B covers 0xA80000 to 0xBFFFFF.
    // Mode 50 gives 0x500000 to 0x67FFFF and 0x900000 to 0xA7FFFF.
    int32_t L = mode == 50 ? 0x500000 : 0x680000;
    int32_t bandA = L, bandB = L + 0x400000;
    DoorGeomGroup& g = g_geometryAnimCtrl[group];
    // The group's band entries are the run of bandCount entries starting here, since nothing else
    // is added while the group is scanned.
    g.bandStart = g_animRegCount;
    g.bandCount = 0;
    ForDoorPolygons(objects, [&](int poly, const TrackPolygon& p) {
        // u must lie in 0x100000 to 0x3FFFFF, the range the u offsets below count from.
        if (!AllIn(p, 0, 0x100000, 0x3FFFFF))
            return;
        int32_t start;
        if (p.uv[0][1] >= L && p.uv[1][1] >= L && AllIn(p, 1, bandA, bandA + 0x17FFFF))
            start = bandA;
        else if (AllIn(p, 1, bandB, bandB + 0x17FFFF))
            start = bandB;
        else
            return;
        AnimRegEntry* e = NewEntry(poly, -1);
        if (!e)
            return;
        for (int c = 0; c < 4; c++) {
            // v offsets are taken within the band's 0x180000 height. For example, a corner at v
            // 0x6A0000 in band A of mode 20 gets 0x20000.
            e->offset[2 * c] = p.uv[c][0] - 0x100000;
            e->offset[2 * c + 1] = (p.uv[c][1] - start) % 0x180000;
        }
        g.bandCount++;
        g_animRegGeomCount++;
    });
}

void RegisterAnimatedQuadrants(int group, const int* objects) {
    // Four non-overlapping squares, 0x400000 on each side, each given by its u and v origin.
    static const int32_t rects[4][2] = {{0, 0}, {0x400000, 0x400000}, {0x400000, 0x800000}, {0, 0xC00000}};
    DoorGeomGroup& g = g_geometryAnimCtrl[group];
    g.quadStart = g_animRegCount;
    g.quadCount = 0;
    // Each object is scanned once per square, so the group's entries run object by object and,
    // within one object, square by square.
    for (int k = 0; objects[k] >= 0; k++) {
        const int one[2] = {objects[k], -1};
        for (const auto& r : rects) {
            ForDoorPolygons(one, [&](int poly, const TrackPolygon& p) {
                if (!AllIn(p, 0, r[0], r[0] + 0x3FFFFF) || !AllIn(p, 1, r[1], r[1] + 0x3FFFFF))
                    return;
                AnimRegEntry* e = NewEntry(poly, -1);
                if (!e)
                    return;
                for (int c = 0; c < 4; c++) {
                    // The mask keeps each offset inside one square's 0x3FFFFF range.
                    e->offset[2 * c] = (p.uv[c][0] - r[0]) & 0x3FFFFF;
                    e->offset[2 * c + 1] = (p.uv[c][1] - r[1]) & 0x3FFFFF;
                }
                g.quadCount++;
                g_animRegGeomCount++;
            });
        }
    }
}

void RegisterTrackAnimations(int t) {
    // Clears the registry and the door-group records before anything registers.
    g_animRegCount = g_animRegGeomCount = 0;
    memset(g_geometryAnimCtrl, 0, sizeof(g_geometryAnimCtrl));
    // Descriptor 0 is registered on every track, before the track's own rows.
    RegisterAnimPolygons(g_tpageExtra, 240, 16, 32, 32, 0);
    for (const Registration& r : s_registrations[t]) {
        if (r.page < 0)
            break;
        RegisterAnimPolygons(r.page, r.u, r.uSize, r.v, r.vSize, r.desc);
    }
    for (int g = 0; g < DOOR_GROUP_COUNT; g++) {
        const DoorGroupDef& d = s_doorGroups[t][g];
        if (d.mode == 0)
            continue;
        RegisterAnimatedGeometry(d.mode, g, d.objects);
        RegisterAnimatedQuadrants(g, d.objects);
    }
    // The door entries were added last. Subtracting their count leaves g_animRegCount covering
    // only the texture-animation entries, while the door entries stay in the table after them,
    // reached through bandStart and quadStart.
    g_animRegCount -= g_animRegGeomCount;
}

void BuildShadow(int idx, int slot, int halfSize, int listed, int* n) {
    // idx -1 is the unused-entry marker of the shadow tables.
    if (idx < 0 || slot < 0 || slot >= PICKUP_SHADOW_QUADS)
        return;
    TrackObject* o = TrackSceneryAt(idx, "pick-up");
    if (!o)
        return;
    // The quad is built 32 units off the pivot's height, in the pivot's own units.
    BuildGroundShadowQuad(o->pivot[0], o->pivot[1] + 32, o->pivot[2], g_pickupShadowVerts[slot], halfSize);
    if (!listed)
        return;
    // The list holds (object, slot) pairs and is re-terminated with -1 after each append.
    int16_t* list = g_pickupShadowList[g_trackId];
    list[*n] = static_cast<int16_t>(idx);
    list[*n + 1] = static_cast<int16_t>(slot);
    *n += 2;
    list[*n] = -1;
}

void BuildPickupShadows(int t) {
    // Cleared on every track; only the FACTORY branch at the end fills them.
    g_factoryShadowObjects[0] = g_factoryShadowObjects[1] = -1;
    g_pickupShadowList[t][0] = -1;
    // Tracks ordered after FACTORY get no shadows and keep the empty list written above.
    if (t > TRACK_KORBEL_FACTORY)
        return;
    int n = 0;
    for (int k = 0; k < 5; k++)
        BuildShadow(s_shadowTokens[t][k], k, 30, 1, &n);
    // FACTORY's emeralds ride the lifts: their shadows follow them rather than lying still.
    int moving = t == TRACK_KORBEL_FACTORY;
    for (int k = 0; k < 2; k++)
        BuildShadow(s_shadowEmeralds[t][k], 5 + k, 40, !moving, &n);
    for (int k = 0; k < 3; k++)
        BuildShadow(s_shadowSpinners[t][k], 7 + k, 45, 1, &n);
    // On FACTORY the emerald quads are still built but left off the list. Slot 0 of
    // g_factoryShadowObjects takes the second emerald and slot 1 the first, each only if that
    // object is present.
    if (moving)
        for (int k = 0; k < 2; k++)
            if (TrackSceneryAt(s_shadowEmeralds[t][1 - k], "lift"))
                g_factoryShadowObjects[k] = s_shadowEmeralds[t][1 - k];
}

}   // namespace

void InitObjectVisibility() {
    int t = g_trackId;
    // Only tracks from BALMIR_ISLAND to GLIMAR_EMERALD have rows in the tables above.
    if (t < TRACK_BALMIR_ISLAND || t > TRACK_GLIMAR_EMERALD)
        return;
    // The time-attack and multiplayer lists exclude each other; other race kinds start from the
    // always list alone.
    if (g_raceType == RACE_TIMEATTACK)
        HideObjectList(s_hideTimeAttack[t]);
    else if (g_raceType == RACE_MULTIPLAYER)
        HideObjectList(s_hideMultiplayer[t]);
    HideObjectList(s_hideAlways[t]);
    // Grand prix only, and never on GLIMAR_EMERALD.
    if (g_raceType == RACE_GP && t != TRACK_GLIMAR_EMERALD) {
        int rivalWord = SAVE_WORD_CHAR_STATE(s_rivalChar[t]);
        // A rival state of 2 hides this track's five tokens. The word is checked against the save
        // block size before it is read.
        if (rivalWord < SAVE_BLOCK_WORDS && g_saveBlock[rivalWord] == 2) {
            int tokens[6];
            for (int k = 0; k < 5; k++)
                tokens[k] = s_hideMultiplayer[t][k];
            tokens[5] = -1;
            HideObjectList(tokens);
        }
        for (const auto& e : s_emeraldSaveWords[t]) {
            if (e[0] < 0 || g_saveBlock[e[1]] != 2)
                continue;
            const int one[2] = {e[0], -1};
            HideObjectList(one);
        }
    }
    // Item set-up depends on whether a net session is active rather than on the race kind; shadows
    // are built last.
    if (g_netSessionActive) {
        InitItems_MP();
    } else {
        InitCollectibles_SP();
        InitItems_SP();
    }
    BuildPickupShadows(t);
}

void InitTrackAnimObjects() {
    // Runs before the track check, so platforms from an earlier track are cleared even when this
    // one has no animated objects.
    ClearMovingPlatforms();
    int t = g_trackId;
    if (t < TRACK_BALMIR_ISLAND || t > TRACK_GLIMAR_EMERALD)
        return;
    ResetTrackObjectLog();
    TrackObject* sign = TrackSceneryAt(TrackSignObject(t), "bobbing sign");
    // The counters start from the sign's height, or from 0 when the sign object is missing.
    ResetAnimCounters(sign ? sign->pivot[1] : 0);
    // Every animation word after TAW_BOB is cleared except word 99.
    for (int w = TAW_BOB + 1; w <= TAW_LAST; w++)
        if (w != 99)   // the screens' result word
            g_sharedStateBlock[w] = 0;
    g_menuAnimY = 0;
    ResetTrackWorldState();
    // The sign face is set first, then the track extras, then the texture registration. This puts
    // all UV and page edits in place before RegisterTrackAnimations matches polygons by page and
    // rectangle.
    SetSkyPolyVerts(TrackSignObject(t));
    if (t == TRACK_BALMIR_ISLAND)
        IslandExtras();
    else if (t == TRACK_TORVEN_CITY)
        CityExtras();
    else if (t == TRACK_VESPIN_RUIN)
        RuinExtras();
    RegisterTrackAnimations(t);
    InitObjectVisibility();
    // Publishes the lift platforms from the lifts' set-up positions, so FACTORY has them as soon
    // as set-up ends.
    if (t == TRACK_KORBEL_FACTORY)
        PublishFactoryLifts();
}
