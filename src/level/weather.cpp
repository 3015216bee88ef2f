// Weather and particles: the look of the day (tint and light direction), rain and snow around
// the cameras with lightning, ripples on nearby water, and the tracks' own particle systems.
#include "level/weather.h"

#include <cstring>

#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "physics/ground_collision.h"
#include "render/camera.h"
#include "render/gl/texture.h"
#include "render/render_grid_d3d.h"
#include "render/render_scene.h"
#include "sound/sound.h"

// Sets the look of the day (a tint and a light direction) from a table indexed by track, weather
// and time of day, and runs the rain, snow, lightning, ripple and per-track particle systems.
// InitWeather must run first in each race: it reseeds the two private generators, sets the
// split-screen particle ranges and fills the rain or snow particles. UpdateWeatherEffects then
// steps every precipitation particle around its viewport's camera and rolls for lightning, whose
// tint fades away in StepColorTintEffect. SpawnOtherParticle fills the ripple slots and
// UpdateWeatherCounters ages them. UpdateWeather dispatches the island, factory or emerald tick,
// and the title screen has its own pair. g_weatherR, G and B hold SetWeatherTint's stretched
// colour.
int g_weatherR = 0, g_weatherG = 0, g_weatherB = 0;

namespace {

// The weather's draws come from two copies of the game's generator of its own, restarted
// with every race. Drops, flakes and ripples respawn according to what the last drawn frame
// saw, so their draws must not shift anything else; the flashes take one draw a tick from
// the other copy and fall on the same ticks whether frames are drawn or not (a flash writes
// the racers' expression).
uint32_t s_dropSeed = 1, s_flashSeed = 1;

// A linear congruential step using the well-known constants 1103515245 and 12345; it returns bits
// 16-30, so results run 0-32767.
int NextRandom(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return static_cast<int>((*seed >> 16) & 0x7FFF);
}

int DropRandom() {
    return NextRandom(&s_dropSeed);
}

int FlashRandom() {
    return NextRandom(&s_flashSeed);
}

// Lightning fade: the tint left and the step it loses per tick, per channel.
int s_flashStep[3];

// Normal or reverse time attack has no precipitation and no lightning.
bool OrdinaryTimeAttack() {
    return g_raceType == RACE_TIMEATTACK && (g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE);
}

// In a network race only the local viewport's camera places particles.
bool NetworkRace() {
    return g_isNetworkGame || g_netSessionActive;
}

// Light direction (panorama columns, 3328 a turn) and colour per tint set, weather and light.
struct TintEntry {
    int16_t dir;
    uint8_t r, g, b;
};

// Indexed [tint set][g_weatherType][light], where light 0 is sunrise/sunset, 1 day and 2 night, as
// SetWeatherTint picks it. Set 4 repeats one row for every weather.
const TintEntry kTints[5][3][3] = {
    {{{2644, 238, 191, 135}, {1576, 68, 117, 254}, {3080, 186, 205, 206}},
     {{2068, 226, 154, 185}, {1972, 153, 186, 163}, {2940, 34, 58, 43}},
     {{281, 229, 178, 77}, {1031, 122, 150, 180}, {2962, 31, 39, 75}}},
    {{{400, 218, 137, 82}, {928, 217, 205, 236}, {2924, 45, 79, 77}},
     {{412, 176, 104, 125}, {882, 146, 152, 184}, {2928, 108, 104, 124}},
     {{1738, 203, 128, 103}, {1804, 255, 251, 255}, {617, 6, 8, 83}}},
    {{{1662, 255, 123, 33}, {1607, 199, 224, 243}, {1474, 63, 77, 80}},
     {{1648, 185, 113, 67}, {744, 158, 125, 126}, {2026, 121, 105, 117}},
     {{1614, 255, 192, 149}, {1655, 229, 203, 195}, {1681, 54, 39, 64}}},
    {{{2104, 255, 197, 111}, {1664, 99, 179, 254}, {1648, 19, 46, 11}},
     {{3113, 81, 60, 91}, {2188, 234, 228, 204}, {2036, 65, 64, 109}},
     {{1244, 154, 121, 153}, {1960, 186, 220, 249}, {1103, 48, 46, 22}}},
    {{{832, 128, 128, 128}, {0, 0, 84, 10}, {1, 120, 0, 40}},
     {{832, 128, 128, 128}, {0, 0, 84, 10}, {1, 120, 0, 40}},
     {{832, 128, 128, 128}, {0, 0, 84, 10}, {1, 120, 0, 40}}},
};

// Tint set of each track (ISLAND, CITY, RUIN, FACTORY, EMERALD).
const int kTintSet[6] = {0, 0, 1, 3, 2, 4};

// One component of a respawn point: within about 512 units of the point 768 units ahead of
// the eye (eye in 20.12, result in 24.8).
int32_t RespawnComponent(int forward, int32_t eye) {
    // DropRandom() * 8 spans 0-262136, and subtracting 0x1FFFA (131066) centres it on zero.
    // forward * 48 pushes the point ahead, and eye >> 4 turns 20.12 into 24.8. For example, a draw
    // of 16384 with forward 0 lands 6, under one unit from the eye.
    return Wrap32(static_cast<int64_t>(DropRandom()) * 8 + forward * 48 - 0x1FFFA + (eye >> 4));
}

// Only the low two bits are used, giving viewport 0-3.
int LocalViewport() {
    return g_localPlayerIndex & 3;
}

// Drops start with a random age of 0-127 (draw / 256), so they do not all reach age 128 and
// respawn on the same tick.
void InitRainParticleSystem() {
    for (PrecipParticle& p : g_precipParticles) {
        std::memset(&p, 0, sizeof(p));
        p.velY = -4096;
        p.flags = static_cast<int16_t>(0x8020);
        p.sizeW = p.sizeH = 6;
        p.uvBaseX = 208;
        p.uvBaseY = 192;
        p.frameW = p.frameH = 32;
        p.state = 1;
        p.age = static_cast<int16_t>(DropRandom() / 256);
        p.tpage = static_cast<uint8_t>(g_tpageCharBase);
    }
}

void InitSnowParticleSystem() {
    for (PrecipParticle& p : g_precipParticles) {
        std::memset(&p, 0, sizeof(p));
        p.flags = static_cast<int16_t>(0x8020);
        p.sizeW = p.sizeH = 8;
        p.uvBaseX = 224;
        p.uvBaseY = 224;
        p.frameW = p.frameH = 32;
        p.state = 1;
        p.age = static_cast<int16_t>(DropRandom() / 256);
        p.tpage = static_cast<uint8_t>(g_tpageCharBase);
    }
}

// A drop falls by velY until height 0, where age becomes 128 and it turns into a splash with no
// velocity. Ages 128 and up pick the splash frame: for age 128 the column is ((0 | 8) << 4) = 128
// and the row is 32 * 12 - 288 = 96. The mask ~8 makes both age 128 and age 136 respawn the drop.
// So a drop still falling is renewed when it reaches 128, and a splash shows for ages 128-135.
void StepRain(PrecipParticle& p, const RenderCamera& cam, const int f[3]) {
    if ((p.age & ~8) != 128 && p.state != 0) {
        p.posY += p.velY;
        if (p.posY < 0) {
            p.posY = 0;
            p.age = 128;
        }
        int a = p.age;
        if (a == 128) {
            p.sizeW = 10;
            p.sizeH = 8;
            p.frameW = 16;
            p.frameH = 12;
            p.velX = p.velY = p.velZ = 0;
        }
        if (a >= 128) {
            p.uvBaseX = static_cast<uint8_t>(((a & 3) | 8) << 4);
            p.uvBaseY = static_cast<uint8_t>((a / 4) * 12 - 288);
        }
    } else {
        p.posX = RespawnComponent(f[0], cam.worldX);
        p.posY = RespawnComponent(f[1], cam.worldY);
        p.posZ = RespawnComponent(f[2], cam.worldZ);
        p.velY = -5120;
        p.age = 0;
        p.flags = static_cast<int16_t>(0x8020);
        p.sizeW = p.sizeH = 6;
        p.uvBaseX = 128;
        p.uvBaseY = 176;
        p.frameW = p.frameH = 64;
    }
    p.age++;
}

// A flake swings about its target: pulled by 512 towards it and pushed back by 256 a tick.
void SwingAxis(int32_t* pos, int32_t* vel, int32_t target) {
    if (*pos < target)
        *vel += 512;
    *vel -= 256;
    *pos = Wrap32(static_cast<int64_t>(*pos) + *vel);
}

// A flake respawns when it drops below 0, reaches age 128 or has state 0. Its target is placed
// ahead of the camera, and it starts up to 4096 to either side of the target (draw / 4 spans
// 0-8191). Its fall speed is draw / 16 - 3072, between -3072 and -1025.
void StepSnow(PrecipParticle& p, const RenderCamera& cam, const int f[3]) {
    if (p.posY < 0 || p.age == 128 || p.state == 0) {
        p.velY = DropRandom() / 16 - 3072;
        p.targetX = RespawnComponent(f[0], cam.worldX);
        p.posY = RespawnComponent(f[1], cam.worldY);
        p.targetZ = RespawnComponent(f[2], cam.worldZ);
        p.posX = p.targetX + DropRandom() / 4 - 4096;
        p.age = 0;
        p.posZ = p.targetZ + DropRandom() / 4 - 4096;
    }
    SwingAxis(&p.posX, &p.velX, p.targetX);
    SwingAxis(&p.posZ, &p.velZ, p.targetZ);
    p.posY = Wrap32(static_cast<int64_t>(p.posY) + p.velY);
    p.age++;
}

// Writes one channel to both tints; the colour copy is the tint shifted up 13 bits with bit 12
// set, so tint 100 gives 819200 | 4096 = 823296.
void SetFlashTint(int ch, int tint) {
    int* grid[3] = {&g_gridTintR, &g_gridTintG, &g_gridTintB};
    int* colour[3] = {&g_colorTintR, &g_colorTintG, &g_colorTintB};
    *grid[ch] = tint;
    *colour[ch] = (tint << 13) | 0x1000;
}

// Frame step of an ISLAND particle: the wings beat every frameDelay ticks.
void StepFrame(OtherParticle& p) {
    // The timer reloads on reaching 1 and the frame moves on by uvStep, wrapping at animMax. With
    // uvStep 32 and animMax 192 the frames are 0-160. alpha adds a fixed column offset to uvX.
    if (p.frameTimer-- == 1) {
        p.frameTimer = p.frameDelay;
        p.animFrame = static_cast<int16_t>(p.animFrame + p.uvStep);
        if (p.animFrame == p.animMax)
            p.animFrame = 0;
    }
    p.uvX = static_cast<uint8_t>(p.alpha + p.animFrame);
    p.uvY = p.uvBaseY;
}

}  // namespace

// Each sine or cosine is quartered before the products are divided by 4096, which keeps the result
// within int range. out[1] depends only on the yaw-derived angle.
void WeatherCameraForward(int viewport, int out[3]) {
    const RenderCamera& cam = g_viewportConfigArray[viewport & 3];
    int e = cam.yaw & ANGLE_MASK, p = cam.pitch & ANGLE_MASK;
    int64_t sp = SinA(-p) >> 2, ce = CosA(-e) >> 2, cp = CosA(-p) >> 2;
    out[0] = static_cast<int>(sp * ce / 4096);
    out[1] = -(SinA(-e) >> 2);
    out[2] = static_cast<int>(ce * cp / 4096);
}

// ---- tint ----

void SetWeatherTint() {
    // An out-of-range track or weather falls back to the island and clear weather, and the emerald
    // track is always clear. Any time of day other than day or night uses light 0.
    int track = g_trackId >= TRACK_BALMIR_ISLAND && g_trackId <= TRACK_GLIMAR_EMERALD ? g_trackId : TRACK_BALMIR_ISLAND;
    int weather = g_weatherType >= WEATHER_CLEAR && g_weatherType <= WEATHER_SNOW ? g_weatherType : WEATHER_CLEAR;
    if (track == TRACK_GLIMAR_EMERALD)
        weather = WEATHER_CLEAR;
    int light = g_timeOfDay == TOD_DAY ? 1 : g_timeOfDay == TOD_NIGHT ? 2 : 0;
    const TintEntry& e = kTints[kTintSet[track]][weather][light];
    g_lightingPhaseGlobal = e.dir;
    int c[3] = {e.r, e.g, e.b};
    int mx = c[0], mn = c[0];
    for (int v : c) {
        mx = v > mx ? v : mx;
        mn = v < mn ? v : mn;
    }
    int out[3];
    // Stretches the colour so its lowest channel is 0 and its highest 255. (238, 191, 135) has
    // minimum 135 and span 103, giving (255, 138, 0); a grey like (128, 128, 128) gives 255 on
    // every channel.
    for (int k = 0; k < 3; k++) {
        if (mx == mn)
            out[k] = mn ? c[k] * 255 / mn : 255;   // a grey entry is neutral
        else
            out[k] = (c[k] - mn) * 255 / (mx - mn);
    }
    g_weatherR = out[0];
    g_weatherG = out[1];
    g_weatherB = out[2];
}

// ---- rain, snow and lightning ----

void InitSplitScreenLayout() {
    // Each row is indexed by the human count (clamped to 1-4) and gives where each viewport's
    // share of particles starts, ending at 128. Three humans split at 0, 42 and 84; row 0 is not
    // reached after the clamp. Clearing g_colorTintEnable stops any flash left over from before.
    static const int kSplits[5][5] = {
        {0, 128, 128, 128, 128}, {0, 128, 128, 128, 128}, {0, 64, 128, 128, 128},
        {0, 42, 84, 128, 128},   {0, 32, 64, 96, 128},
    };
    int humans = g_numHumans < 1 ? 1 : g_numHumans > 4 ? 4 : g_numHumans;
    for (int i = 0; i < 5; i++)
        g_precipVpRange[i] = kSplits[humans][i];
    g_colorTintEnable = 0;
}

// Fixed seeds make every race replay the same weather draws. The split layout is set even on the
// emerald track and in plain time attack, which get no particles.
void InitWeather() {
    DebugLog("InitWeather\n");
    s_dropSeed = 0x5EED0001u;
    s_flashSeed = 0x5EED0002u;
    InitSplitScreenLayout();
    if (g_trackId == TRACK_GLIMAR_EMERALD || OrdinaryTimeAttack())
        return;
    if (g_weatherType == WEATHER_RAIN)
        InitRainParticleSystem();
    else if (g_weatherType == WEATHER_SNOW)
        InitSnowParticleSystem();
}

void UpdateWeatherEffects() {
    if (g_trackId == TRACK_GLIMAR_EMERALD || OrdinaryTimeAttack())
        return;
    if (g_weatherType != WEATHER_RAIN && g_weatherType != WEATHER_SNOW)
        return;
    int net = NetworkRace();
    int vp = net ? LocalViewport() : 0;
    int f[3];
    WeatherCameraForward(vp, f);
    for (int i = 0; i < PRECIP_PARTICLE_COUNT; i++) {
        // Each viewport's share of the particles falls around its own camera.
        while (!net && vp < 3 && i == g_precipVpRange[vp + 1]) {
            vp++;
            WeatherCameraForward(vp, f);
        }
        const RenderCamera& cam = g_viewportConfigArray[vp];
        if (g_weatherType == WEATHER_RAIN)
            StepRain(g_precipParticles[i], cam, f);
        else
            StepSnow(g_precipParticles[i], cam, f);
    }
    if (g_weatherType != WEATHER_RAIN)
        return;
    // One draw a tick: draws 0-511, about 1 in 64, strike; otherwise an active flash fades by one
    // step.
    if (FlashRandom() <= 511)
        LightningStrike();
    else if (g_colorTintEnable)
        StepColorTintEffect();
}

// Each channel gets a tint of 64-191 (draw / 256 + 64) and a step of a fifth of it, so the five
// fade ticks set below bring it to about zero: tint 100 loses 20 a tick and ends at 0. Every race
// slot's renderState is also set.
void LightningStrike() {
    PlaySoundEffect(45, 0, 0);
    for (int ch = 0; ch < 3; ch++) {
        int tint = FlashRandom() / 256 + 64;
        s_flashStep[ch] = tint / 5;
        SetFlashTint(ch, tint);
    }
    g_colorTintEnable = 5;
    if (g_playerBase)
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
            g_playerBase[i].renderState = 0x30005;
}

// All three tints are read before any is written; g_colorTintEnable counts down the fade ticks
// left.
void StepColorTintEffect() {
    int tints[3] = {g_gridTintR, g_gridTintG, g_gridTintB};
    for (int ch = 0; ch < 3; ch++)
        SetFlashTint(ch, tints[ch] - s_flashStep[ch]);
    g_colorTintEnable--;
}

// ---- ripples on water ----

void SpawnOtherParticle(int viewport) {
    // The word just past the ripple max ages holds the last slot used. It moves on to the next
    // slot, wrapping to 0, on every call, even when that slot is busy and nothing spawns. The spot
    // lies within about ±1024 of the camera, a quarter of the forward vector ahead, and is dropped
    // if it is on track surface.
    if (viewport < 0 || viewport > 3)
        return;
    int slot = g_particleMaxAge[RIPPLE_SLOT_COUNT] + 1;
    if (slot >= RIPPLE_SLOT_COUNT || slot < 0)
        slot = 0;
    g_particleMaxAge[RIPPLE_SLOT_COUNT] = slot;
    if (g_renderStateBlock[slot])
        return;
    const RenderCamera& cam = g_viewportConfigArray[viewport];
    int f[3];
    WeatherCameraForward(viewport, f);
    int x = Wrap32(static_cast<int64_t>(cam.intX) + DropRandom() / 16 + (f[0] >> 2) - 1024);
    int z = Wrap32(static_cast<int64_t>(cam.intZ) + DropRandom() / 16 + (f[2] >> 2) - 1024);
    if (IsOnTrackSurface(static_cast<float>(x), static_cast<float>(z)))
        return;   // ripples only on water
    g_renderStateBlock[slot] = 14;
    g_particleAge[slot] = 0;
    if (g_weatherType == WEATHER_SNOW)
        g_particleMaxAge[slot] = DropRandom() / 8192 * 2 + 7;
    // The corners of an 80-wide square around the spot, as four (x, z) pairs.
    const int corners[8] = {x - 40, z + 40, x + 40, z + 40, x + 40, z - 40, x - 40, z - 40};
    std::memcpy(g_particleSlots[slot], corners, sizeof(corners));
    g_particleOwner[slot] = viewport;
}

// Each live ripple loses one from its 14-count life and gains one in age per call.
void UpdateWeatherCounters() {
    int snow = g_weatherType == WEATHER_SNOW;
    for (int s = 0; s < RIPPLE_SLOT_COUNT; s++) {
        // A free slot stays free; in snow a ripple stops at its max age and stays until its
        // owner no longer sees it.
        if (g_renderStateBlock[s] <= 0 || (snow && g_particleAge[s] >= g_particleMaxAge[s]))
            continue;
        g_renderStateBlock[s]--;
        g_particleAge[s]++;
    }
}

// ---- the tracks' particle systems ----

void InitWeatherProps_Island() {
    // Six swarm centres in units. Each centre gets 3-5 flyers (draw / 10923 is 0-2), scattered up
    // to ±0xBFFF, about 192 units, around it. The first Random() draw is discarded. uvBaseY wraps
    // through uint8 to row 128, 160, 192 or 224.
    static const int kSwarms[6][3] = {{-6921, 847, 2731}, {-321, 620, 4500}, {8558, 942, 8689},
                                      {5946, 580, -2515}, {3114, 838, 44},   {-4507, 813, -4079}};
    g_nextParticleSlot = 0;
    Random();
    for (const int* pt : kSwarms) {
        int n = Random() / 10923 + 3;
        for (int j = 0; j < n && g_nextParticleSlot < OTHER_PARTICLE_COUNT; j++) {
            OtherParticle& p = g_particleArray[g_nextParticleSlot++];
            int k = Random();
            p.targetX = pt[0] * 256;
            p.targetY = pt[1] * 256;
            p.targetZ = pt[2] * 256;
            p.posX = p.targetX + Random() * 3 - 0xBFFF;
            p.posY = p.targetY + Random() * 3 - 0xBFFF;
            p.posZ = p.targetZ + Random() * 3 - 0xBFFF;
            p.gravity = -256;
            p.flags = 0x8000;
            p.lifetime = 1;
            p.velX = p.velY = p.velZ = 0;
            p.animFrame = 0;
            p.alpha = 0;
            p.animMax = 192;
            p.frameDelay = p.frameTimer = 2;
            p.width = p.height = 32;
            p.uvStep = 32;
            p.active = 1;
            p.uvBaseY = static_cast<uint8_t>(k / 8192 * 32 - 128);
            p.tpage = static_cast<uint8_t>(g_tpagePlayfield2);
        }
    }
    // In reverse time attack the slots after the swarms are left untouched. Otherwise each one is
    // filled from a 14-byte little-endian record read from the stream.
    if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE)
        return;
    for (int s = g_nextParticleSlot; s < OTHER_PARTICLE_COUNT; s++) {
        uint8_t b[14];
        StreamReadRecord(b, sizeof(b));
        int w0 = b[0] | b[1] << 8, w1 = b[2] | b[3] << 8, w3 = b[6] | b[7] << 8;
        int w4 = b[8] | b[9] << 8, w5 = b[10] | b[11] << 8, w6 = b[12] | b[13] << 8;
        OtherParticle& p = g_particleArray[s];
        // x comes from the low 14 bits of word 0, height from word 1 as a signed 16-bit value, and
        // z from byte 4. Bit 0 of word 6 gives a frame delay of 1 or 2.
        p.posX = (8128 - (w0 & 0x3FFF)) * 16;
        p.posY = static_cast<int16_t>(w1);
        p.posZ = (-4200 - b[4]) * 256;
        p.velX = (w3 & 0x7F) - 5376;
        p.velY = (w4 & 0x1FF) + 256;
        p.velZ = (w5 & 0x7F) * 20;
        p.gravity = 3;
        p.flags = 0x8000;
        p.lifetime = 750;
        p.animFrame = 0;
        p.animMax = 192;
        p.width = p.height = 32;
        p.alpha = 0;
        p.frameDelay = p.frameTimer = static_cast<int16_t>((w6 & 1) + 1);
        p.uvStep = 32;
        p.active = 1;
        p.uvBaseY = static_cast<uint8_t>(Random() / 8192 * 32 - 128);
        p.tpage = static_cast<uint8_t>(g_tpagePlayfield2);
    }
}

// Only marks the slots active; TickFactoryParticles writes the other fields as it spawns each
// slot.
void InitWeatherProps_Factory() {
    for (OtherParticle& p : g_particleArray)
        p.active = 1;
}

// Lifetime 0 keeps every slot still until TickEmeraldParticles respawns it.
void InitWeatherProps_Emerald() {
    for (OtherParticle& p : g_particleArray) {
        p.width = p.height = 20;
        p.flags = 0x8020;
        p.alpha = 0;
        p.uvBaseY = 96;
        p.uvStep = 16;
        p.active = 1;
        p.lifetime = 0;
        p.tpage = static_cast<uint8_t>(g_tpageCharBase);
    }
}

void UpdateWeather() {
    if (g_trackId == TRACK_BALMIR_ISLAND)
        TickIslandParticles();
    else if (g_trackId == TRACK_KORBEL_FACTORY)
        TickFactoryParticles();
    else if (g_trackId == TRACK_GLIMAR_EMERALD)
        TickEmeraldParticles();
}

// Slots below g_nextParticleSlot, clamped to the array, are the swarms and swing about their
// centres. The slots after them move by their velocity, with gravity added to the height speed,
// until their lifetime runs out.
void TickIslandParticles() {
    int swarm = g_nextParticleSlot < 0 ? 0 : g_nextParticleSlot > OTHER_PARTICLE_COUNT ? OTHER_PARTICLE_COUNT
                                                                                       : g_nextParticleSlot;
    for (int s = swarm; s < OTHER_PARTICLE_COUNT; s++) {
        OtherParticle& p = g_particleArray[s];
        if (!p.active || p.lifetime <= 0)
            continue;
        p.lifetime--;
        p.posX = Wrap32(static_cast<int64_t>(p.posX) + p.velX);
        p.velY += p.gravity;
        p.posY = Wrap32(static_cast<int64_t>(p.posY) + p.velY);
        p.posZ = Wrap32(static_cast<int64_t>(p.posZ) + p.velZ);
        StepFrame(p);
    }
    for (int s = 0; s < swarm; s++) {
        OtherParticle& p = g_particleArray[s];
        SwingAxis(&p.posX, &p.velX, p.targetX);
        SwingAxis(&p.posY, &p.velY, p.targetY);
        SwingAxis(&p.posZ, &p.velZ, p.targetZ);
        StepFrame(p);
    }
}

void TickFactoryParticles() {
    // Each row holds a vent position in units and a velocity. g_totalFrames selects each row for
    // 30 frames in turn, so the cycle repeats every 150 frames.
    static const int kVents[5][6] = {{-5572, 521, -499, -40, 0, 0},
                                     {-4576, 400, 1035, 0, 0, -40},
                                     {-10037, 150, 102, 0, 40, 0},
                                     {-5575, 521, -69, -40, 0, 0},
                                     {-4152, 400, 1035, 0, 0, -40}};
    const int* row = kVents[(static_cast<unsigned>(g_totalFrames) % 150) / 30];
    // Two particles a tick reuse slots 0-63 in turn through g_particleSlotB. Each is scattered
    // ±0x4000, or 64 units, around the vent, with the row velocity * 256 plus a jitter of about
    // ±1092.
    for (int n = 0; n < 2; n++) {
        int s = g_particleSlotB & 63;
        OtherParticle& p = g_particleArray[s];
        p.posX = row[0] * 256 + Random() - 0x4000;
        p.posY = row[1] * 256 + Random() - 0x4000;
        p.posZ = row[2] * 256 + Random() - 0x4000;
        p.velX = row[3] * 256 + Random() / 15 - 1092;
        p.velY = row[4] * 256 + Random() / 15 - 1092;
        p.velZ = row[5] * 256 + Random() / 15 - 1092;
        p.animFrame = 0;
        p.tpage = 3;
        p.uvStep = 32;
        p.flags = 0x8010;
        p.lifetime = 12;
        p.width = p.height = 64;
        g_particleSlotB = (s + 1) & 63;
    }
    for (OtherParticle& p : g_particleArray) {
        if (p.lifetime <= 0)
            continue;
        p.lifetime--;
        p.posX = Wrap32(static_cast<int64_t>(p.posX) + p.velX);
        p.posY = Wrap32(static_cast<int64_t>(p.posY) + p.velY);
        p.posZ = Wrap32(static_cast<int64_t>(p.posZ) + p.velZ);
        // Frames come from a grid six cells wide of 32-texel cells, starting at column 2 and row
        // 4; frame 7 is at (96, 160). A 12-tick life gives frames 0-11.
        int f = p.animFrame++;
        p.uvX = static_cast<uint8_t>((f % 6 + 2) * 32);
        p.uvY = static_cast<uint8_t>((f / 6 + 4) * 32);
    }
}

void TickEmeraldParticles() {
    if (g_playerBase) {
        int views = g_numViewports < 1 ? 1 : g_numViewports > 4 ? 4 : g_numViewports;
        // The racer is the local one in a network race; otherwise it is the one whose index is the
        // frame count modulo the clamped viewport count.
        int r = NetworkRace() ? LocalViewport() : static_cast<int>(static_cast<unsigned>(g_totalFrames) % views);
        const Player& pl = g_playerBase[r];
        OtherParticle& p = g_particleArray[g_totalFrames & 63];
        // Shifting by 4 turns 20.12 into 24.8, and the height is negated to height up. The
        // velocity is 12/256 of the racer's.
        p.posX = Wrap32((pl.posX >> 4) + static_cast<int64_t>(Random()) * 4 - 0xFFFE);
        p.posY = Wrap32(static_cast<int64_t>(Random()) * 2 + ((-static_cast<int64_t>(pl.posY)) >> 4) - 0x7FFF);
        p.posZ = Wrap32((pl.posZ >> 4) + static_cast<int64_t>(Random()) * 4 - 0xFFFE);
        p.velX = Wrap32(static_cast<int64_t>(pl.velX) * 12 >> 8);
        p.velY = Wrap32(-static_cast<int64_t>(pl.velY) * 12 >> 8);
        p.velZ = Wrap32(static_cast<int64_t>(pl.velZ) * 12 >> 8);
        p.lifetime = 14;
    }
    for (OtherParticle& p : g_particleArray) {
        if (p.lifetime > 0) {
            p.posX = Wrap32(static_cast<int64_t>(p.posX) + p.velX);
            p.posY = Wrap32(static_cast<int64_t>(p.posY) + p.velY);
            p.posZ = Wrap32(static_cast<int64_t>(p.posZ) + p.velZ);
            int n = --p.lifetime;
            // The frame shrinks and grows back over the life: lifetime 13 gives 48, 8 gives 16, 7
            // and 6 give 0, and 0 gives 48.
            p.animFrame = static_cast<int16_t>((n > 7 ? n / 2 - 3 : 3 - n / 2) * 16);
        }
        p.uvX = static_cast<uint8_t>(p.alpha + p.animFrame);
        p.uvY = p.uvBaseY;
    }
}

// ---- title screen ----

void InitParticleDisplayParams() {
    // alpha 128 acts as a column offset into page 0. Lifetime 0 hides each slot until
    // UpdateParticleSpawning renews it.
    for (OtherParticle& p : g_particleArray) {
        p.width = p.height = 20;
        p.flags = 0x8020;
        p.alpha = 128;
        p.tpage = 0;
        p.uvStep = 16;
        p.active = 1;
        p.lifetime = 0;
        p.uvBaseY = 176;
    }
    g_nextParticleSlot = 0;
}

// One slot a call is renewed, cycling over 64 slots within a fixed region, with lifetime 8. Over
// the next eight calls its frame runs 0, 0, 16, 16, 32, 32, 48, 48.
void UpdateParticleSpawning() {
    int s = g_nextParticleSlot & 63;
    OtherParticle& n = g_particleArray[s];
    n.posX = Random() * 3 - 78590;
    n.posY = 2 * Random() - 0x3500;
    n.posZ = 4 * Random() + 0x10000;
    n.lifetime = 8;
    g_nextParticleSlot = (s + 1) & 63;
    for (OtherParticle& p : g_particleArray) {
        if (p.lifetime > 0) {
            p.lifetime--;
            p.animFrame = static_cast<int16_t>(48 - (p.lifetime / 2) * 16);
        }
        p.uvX = static_cast<uint8_t>(p.alpha + p.animFrame);
        p.uvY = p.uvBaseY;
    }
}
