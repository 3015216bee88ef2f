// Weather and particles: the tint of each track, weather and time of day, rain and snow
// around the cameras, ripples, the tracks' particle systems, the weather options, pictures of
// rain and night, and races that hash alike whether or not frames are drawn.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/weather.h"
#include "net/net_protocol.h"
#include "net/network.h"
#include "physics/ground_collision.h"
#include "race/race.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/render_grid_d3d.h"
#include "render/render_char_sprites.h"
#include "render/render_scene.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/main_flow.h"
#include "shell/quick_race.h"
#include "track/track_load.h"
#include "race_world.h"
#include "png_image.h"
#include "test_support.h"

namespace {

// Two pixels count as different only when their summed red, green and blue differences exceed 12,
// so small rendering noise is ignored.
bool Differs(const RgbImage& a, const RgbImage& b, int x, int y) {
    const unsigned char *p = a.At(x, y), *q = b.At(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12;
}

// A local race on `track` in the data set, set up as the headless runner sets it up.
void StartRace(int track, int weather, int timeOfDay) {
    // Data files are read relative to the working directory, so the generated data set is entered
    // while the race is set up.
    ScopedChdir data(GeneratedDataDir());
    StartUpWithoutWindow();
    FreshRaceWorld();
    QuickRaceAssign(track, 0, 1);
    // The forced values are set before RaceSetup and RaceStart and put back to −1 afterwards, so a
    // race started later does not inherit them.
    g_forcedWeather = weather;
    g_forcedTimeOfDay = timeOfDay;
    RaceSetup();
    RaceStart();
    g_forcedWeather = g_forcedTimeOfDay = -1;
}

void RunTicks(int n, int draw) {
    // The draw argument of RunRaceTick selects whether a frame is drawn; 0 runs the simulation
    // alone.
    for (int t = 0; t < n; t++)
        RunRaceTick(nullptr, draw);
}

// Each case sets the three globals SetWeatherTint reads, then checks g_lightingPhaseGlobal and the
// stretched colour.
TEST(WeatherTint, FollowsTrackWeatherAndTimeOfDay) {
    struct Case {
        int track, weather, tod;
        int dir, r, g, b;
    };
    // The expected colours follow (c − min) × 255 / (max − min), truncated: for ISLAND's (68, 117,
    // 254), green is 49 × 255 / 186 = 67. When all channels are equal there is nothing to stretch,
    // and the grey case comes out white.
    const Case cases[] = {
        // ISLAND clear day (68, 117, 254): stretched between its smallest and largest channel.
        {TRACK_BALMIR_ISLAND, WEATHER_CLEAR, TOD_DAY, 1576, 0, 67, 255},
        // Sunrise and sunset share the first column.
        {TRACK_TORVEN_CITY, WEATHER_RAIN, TOD_SUNRISE, 412, 255, 0, 74},
        {TRACK_TORVEN_CITY, WEATHER_RAIN, TOD_SUNSET, 412, 255, 0, 74},
        {TRACK_KORBEL_FACTORY, WEATHER_SNOW, TOD_NIGHT, 1681, 153, 0, 255},
        {TRACK_VESPIN_RUIN, WEATHER_CLEAR, TOD_NIGHT, 1648, 58, 255, 0},
        // EMERALD ignores the weather: day (0, 84, 10) stretches to (0, 255, 30).
        {TRACK_GLIMAR_EMERALD, WEATHER_SNOW, TOD_DAY, 0, 0, 255, 30},
        // A grey entry is neutral.
        {TRACK_GLIMAR_EMERALD, WEATHER_CLEAR, TOD_SUNRISE, 832, 255, 255, 255},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case's track, weather and time.
        SCOPED_TRACE(testing::Message() << "track " << c.track << " weather " << c.weather << " time " << c.tod);
        g_trackId = c.track;
        g_weatherType = c.weather;
        g_timeOfDay = c.tod;
        SetWeatherTint();
        EXPECT_EQ(g_lightingPhaseGlobal, c.dir);
        EXPECT_EQ(g_weatherR, c.r);
        EXPECT_EQ(g_weatherG, c.g);
        EXPECT_EQ(g_weatherB, c.b);
    }
}

// g_precipVpRange holds five boundaries that split 128 particles between the viewports. Viewport i
// owns the entries from boundary i up to boundary i+1.
TEST(WeatherSplit, ViewportsShareTheParticles) {
    const int expected[5][5] = {{}, {0, 128, 128, 128, 128}, {0, 64, 128, 128, 128}, {0, 42, 84, 128, 128},
                                {0, 32, 64, 96, 128}};
    for (int humans = 1; humans <= 4; humans++) {
        g_numHumans = humans;
        // Setting g_colorTintEnable to 3 first proves that InitSplitScreenLayout clears any
        // running tint.
        g_colorTintEnable = 3;
        InitSplitScreenLayout();
        EXPECT_EQ(g_colorTintEnable, 0);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(g_precipVpRange[i], expected[humans][i]) << humans << " humans, entry " << i;
    }
    g_numHumans = 3;   // three viewports own 42, 42 and 44
    InitSplitScreenLayout();
    // 128 / 3 truncates to 42, giving boundaries 0, 42 and 84. The last viewport takes the
    // remainder up to 128, which is 44.
    EXPECT_EQ(g_precipVpRange[3] - g_precipVpRange[2], 44);
    // Only the human count is restored for later tests; the ranges are not recomputed here.
    g_numHumans = 1;
}

class Precipitation : public testing::Test {
protected:
    // Each test starts from a fresh world on ISLAND, in a one-human GP race with every camera
    // zeroed.
    void SetUp() override {
        FreshRaceWorld();
        g_trackId = TRACK_BALMIR_ISLAND;
        g_raceType = RACE_GP;
        g_numHumans = 1;
        memset(g_viewportConfigArray, 0, sizeof(g_viewportConfigArray));
        // The eye 1000 units up, looking along z.
        g_viewportConfigArray[0].worldY = 1000 << 12;
    }
};

TEST_F(Precipitation, RaindropSplashesThenRespawnsAheadOfTheCamera) {
    g_weatherType = WEATHER_RAIN;
    // InitWeather builds the particles for the current weather, so g_weatherType must be set
    // first.
    InitWeather();
    PrecipParticle& p = g_precipParticles[5];
    // Particle positions are in 1/256 units, while the camera's worldY is in 1/4096 units. A posY
    // of 2000 is therefore under 8 units above the ground.
    p.posY = 2000;
    // A fall of −4096 in one tick takes the drop from 2000 to below zero. There it is clamped to 0
    // and the splash frames begin.
    p.velY = -4096;
    p.age = 60;
    // state 1 marks the drop as seen in the last drawn view, so it falls instead of respawning.
    p.state = 1;
    UpdateWeatherEffects();   // falls below the ground: the splash starts
    EXPECT_EQ(p.posY, 0);
    EXPECT_EQ(p.frameW, 16);
    EXPECT_EQ(p.frameH, 12);
    // The splash steps u by 16 each tick through four columns. After four ticks it moves down a
    // row, from v 96 to 108.
    const int wantU[8] = {128, 144, 160, 176, 128, 144, 160, 176};
    // The splash is counted from age 128, and each check sees the age already advanced by one.
    for (int a = 128; a <= 135; a++) {
        if (a > 128)
            UpdateWeatherEffects();
        EXPECT_EQ(p.uvBaseX, wantU[a - 128]) << "age " << a;
        EXPECT_EQ(p.uvBaseY, a < 132 ? 96 : 108) << "age " << a;
        EXPECT_EQ(p.age, a + 1);
    }
    // Once the age reaches 136, the eight splash frames are over and the drop is replaced by a new
    // one with the streak frame.
    UpdateWeatherEffects();   // age 136: a new drop
    EXPECT_EQ(p.age, 1);
    EXPECT_EQ(p.uvBaseX, 128);
    EXPECT_EQ(p.uvBaseY, 176);
    EXPECT_EQ(p.frameW, 64);
    // Within about 512 units of the point 768 units ahead of the eye (24.8 units).
    EXPECT_LE(std::abs(p.posX), 520 * 256);
    EXPECT_LE(std::abs(p.posY - 1000 * 256), 520 * 256);
    EXPECT_LE(std::abs(p.posZ - 768 * 256), 520 * 256);
}

TEST_F(Precipitation, DropOutsideTheLastDrawnViewRespawnsInsteadOfFalling) {
    g_weatherType = WEATHER_RAIN;
    InitWeather();
    PrecipParticle& p = g_precipParticles[0];
    // At 100000 units out, the drop is far from any view. With state 0, the update must respawn it
    // instead of letting it fall.
    p.posX = 100000 * 256;   // far away
    p.posY = 500 * 256;
    p.age = 10;
    p.state = 0;
    UpdateWeatherEffects();
    // Age 1 and a position back near the camera show that the drop was respawned, not moved.
    EXPECT_EQ(p.age, 1);
    EXPECT_LE(std::abs(p.posX), 520 * 256);
}

TEST_F(Precipitation, SnowflakeSwingsAboutItsTarget) {
    g_weatherType = WEATHER_SNOW;
    InitWeather();
    PrecipParticle& p = g_precipParticles[3];
    // state 0 makes the first update respawn the flake, which gives it a fresh target.
    p.state = 0;
    UpdateWeatherEffects();   // respawned
    int32_t tx = p.targetX;
    int32_t minX = p.posX, maxX = p.posX;
    // The loop runs at most 60 ticks and stops when the flake reaches splash age 128 or falls
    // below the ground. Setting state to 1 each tick keeps it from being respawned as unseen.
    for (int t = 0; t < 60 && p.age != 128 && p.posY >= 0; t++) {
        p.state = 1;
        UpdateWeatherEffects();
        // The target stays fixed while the flake falls; only its position swings, within 24 units
        // across the run.
        EXPECT_EQ(p.targetX, tx);
        minX = std::min(minX, p.posX);
        maxX = std::max(maxX, p.posX);
    }
    EXPECT_LE(maxX - minX, 24 * 256) << "a flake stays near the point it swings about";
}

TEST_F(Precipitation, LightningFadesOverFiveTicks) {
    g_weatherType = WEATHER_RAIN;
    InitWeather();
    // A strike starts a five-tick tint, writes renderState on every racer slot and picks a grid
    // tint of at least 64.
    LightningStrike();
    EXPECT_EQ(g_colorTintEnable, 5);
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        EXPECT_EQ(g_playerBase[i].renderState, 0x30005);
    int r = g_gridTintR;
    EXPECT_GE(r, 64);
    // g_colorTintR holds the grid tint scaled as r × 8192 + 4096; for r = 64 that is 528384.
    EXPECT_EQ(g_colorTintR, r * 8192 + 4096);
    // Each step takes r / 5 off the grid tint, so after five steps only the remainder is left: for
    // r = 64, 64 − 5 × 12 = 4.
    for (int k = 0; k < 5; k++)
        StepColorTintEffect();
    EXPECT_EQ(g_colorTintEnable, 0);
    EXPECT_EQ(g_gridTintR, r - 5 * (r / 5));
}

TEST(Ripples, CountersStopAtMaxAgeInSnowAndRunOutOtherwise) {
    FreshRaceWorld();
    // Both slot arrays are cleared so that only slot 2 is in use.
    memset(g_renderStateBlock, 0, sizeof(g_renderStateBlock));
    memset(g_particleAge, 0, sizeof(g_particleAge));
    // Slot 2 starts at 14, the value a newly spawned ripple carries in the spawn test, with a
    // maximum age of 7.
    g_renderStateBlock[2] = 14;
    g_particleMaxAge[2] = 7;
    g_weatherType = WEATHER_SNOW;
    // Thirty ticks are enough for snow to bring both the age and the slot's value to 7 and hold
    // them there.
    for (int t = 0; t < 30; t++)
        UpdateWeatherCounters();
    EXPECT_EQ(g_particleAge[2], 7);
    EXPECT_EQ(g_renderStateBlock[2], 7) << "a ripple in snow stays until the splash draw frees it";
    for (int s = 0; s < RIPPLE_SLOT_COUNT; s++) {
        if (s != 2) {
            EXPECT_EQ(g_renderStateBlock[s], 0) << "free slot " << s << " stays free";
        }
    }
    // Switching to rain lets the same slot's value run out to 0 within the next 30 ticks.
    g_weatherType = WEATHER_RAIN;
    for (int t = 0; t < 30; t++)
        UpdateWeatherCounters();
    EXPECT_EQ(g_renderStateBlock[2], 0);
}

// A race on each track with particles: they spawn and stay inside the places they belong to.
TEST(TrackParticles, SpawnAndStayWithinTheirBounds) {
    // There is one track per kind of particle system: swarms and a flock on ISLAND, steam on
    // FACTORY, sparkles on EMERALD.
    for (int track : {TRACK_BALMIR_ISLAND, TRACK_KORBEL_FACTORY, TRACK_GLIMAR_EMERALD}) {
        SCOPED_TRACE(track);
        StartRace(track, WEATHER_CLEAR, TOD_DAY);
        // A copy of the starting particles lets the flock's final positions be compared with where
        // they began.
        std::vector<OtherParticle> start(g_particleArray, g_particleArray + OTHER_PARTICLE_COUNT);
        // g_nextParticleSlot right after the start marks the split: slots below it are swarm
        // particles, and the rest belong to the flock.
        int swarm = g_nextParticleSlot;
        for (int t = 0; t < 300; t++) {
            RunRaceTick(nullptr, 0);
            int alive = 0;
            for (int i = 0; i < OTHER_PARTICLE_COUNT; i++) {
                const OtherParticle& p = g_particleArray[i];
                // Inactive slots and those with no lifetime left are not counted as alive.
                if (!p.active || p.lifetime <= 0)
                    continue;
                alive++;
                if (track == TRACK_BALMIR_ISLAND && i < swarm) {
                    // Swarms hover about their points.
                    EXPECT_LE(std::abs(p.posX - p.targetX), 0x30000) << "swarm particle " << i;
                    EXPECT_LE(std::abs(p.posY - p.targetY), 0x30000) << "swarm particle " << i;
                    EXPECT_LE(std::abs(p.posZ - p.targetZ), 0x30000) << "swarm particle " << i;
                } else if (track == TRACK_KORBEL_FACTORY) {
                    // Steam stays near one of the vents.
                    static const int vents[5][3] = {{-5572, 521, -499}, {-4576, 400, 1035}, {-10037, 150, 102},
                                                    {-5575, 521, -69}, {-4152, 400, 1035}};
                    bool near = false;
                    // A puff counts as near when each coordinate, shifted from 1/256 to whole
                    // units, is within 640 of the same vent.
                    for (const auto& v : vents)
                        near = near || (std::abs((p.posX >> 8) - v[0]) < 640 && std::abs((p.posY >> 8) - v[1]) < 640 &&
                                        std::abs((p.posZ >> 8) - v[2]) < 640);
                    EXPECT_TRUE(near) << "steam particle " << i << " at " << (p.posX >> 8) << " " << (p.posY >> 8)
                                      << " " << (p.posZ >> 8);
                    EXPECT_LE(p.lifetime, 12);
                } else if (track == TRACK_GLIMAR_EMERALD) {
                    EXPECT_LE(p.lifetime, 14);
                    EXPECT_EQ(p.uvY, 96);
                    EXPECT_LE(p.uvX, 48);
                }
            }
            if (track == TRACK_BALMIR_ISLAND) {
                // The slots taken by swarms at the start must number between 18 and 36, which
                // leaves the rest for the flock.
                EXPECT_GE(swarm, 18);
                EXPECT_LE(swarm, 36);
                EXPECT_EQ(alive, OTHER_PARTICLE_COUNT) << "swarms and flock all fly for the first 300 ticks";
            } else if (track == TRACK_KORBEL_FACTORY && t >= 12) {
                EXPECT_EQ(alive, 22) << "two puffs a tick, each seen for eleven ticks";
            } else if (track == TRACK_GLIMAR_EMERALD && t >= 14) {
                EXPECT_EQ(alive, 13) << "one sparkle a tick, each seen for thirteen ticks";
            }
            // Stopping at the first failing tick keeps one wrong particle from repeating its
            // failure for all 300 ticks.
            if (HasFailure())
                return;
        }
        if (track == TRACK_BALMIR_ISLAND) {
            // The flock flies off: its birds have moved, the swarms have not gone anywhere.
            for (int i = swarm; i < OTHER_PARTICLE_COUNT; i++)
                EXPECT_NE(g_particleArray[i].posX, start[i].posX) << "flock bird " << i;
        }
    }
}

// Share of water in the 2048-unit square where a camera at (x, z) looking along z spawns.
int WaterShare(int x, int z) {
    // The square is sampled on a 17 × 17 grid of points 128 units apart. It spans 1024 units
    // either side of the camera and 0 to 2048 ahead, and n counts the 289 points.
    int water = 0, n = 0;
    for (int dx = -1024; dx <= 1024; dx += 128)
        for (int dz = 0; dz <= 2048; dz += 128, n++)
            water += !IsOnTrackSurface(static_cast<float>(x + dx), static_cast<float>(z + dz));
    // The result is the integer percentage of sample points off the track surface, truncated: 100
    // water points out of 289 give 34.
    return water * 100 / n;
}

// Ripples appear around a camera over water (on water only) and never around one over land.
TEST(Ripples, SpawnOnlyOnWater) {
    StartRace(TRACK_BALMIR_ISLAND, WEATHER_CLEAR, TOD_DAY);
    int wet[2] = {0, 0}, dry[2] = {0, 0}, haveWet = 0, haveDry = 0;
    // The scan stops as soon as it has found one mixed spot (40–99 % water) and one spot with no
    // water.
    for (int x = -30000; x <= 30000 && !(haveWet && haveDry); x += 1500)
        for (int z = -30000; z <= 30000 && !(haveWet && haveDry); z += 1500) {
            int share = WaterShare(x, z);
            // A share below 100 keeps some land in the wet square, so a ripple spawned on land
            // would show up in the land count below.
            if (!haveWet && share >= 40 && share < 100) {
                wet[0] = x, wet[1] = z, haveWet = 1;
            } else if (!haveDry && share == 0) {
                dry[0] = x, dry[1] = z, haveDry = 1;
            }
        }
    ASSERT_TRUE(haveWet && haveDry) << "the map has a coast";
    for (int place = 0; place < 2; place++) {
        const int* at = place ? dry : wet;
        // All slots start free, so every slot holding 14 after a spawn call is a new ripple.
        memset(g_renderStateBlock, 0, sizeof(g_renderStateBlock));
        RenderCamera& cam = g_viewportConfigArray[0];
        cam.intX = at[0];
        cam.intZ = at[1];
        cam.yaw = cam.pitch = 0;   // looking along z
        int spawned = 0, land = 0;
        for (int t = 0; t < 200; t++) {
            // Each call may spawn ripples for camera 0, and 200 calls give many chances on the wet
            // spot.
            SpawnOtherParticle(0);
            for (int s = 0; s < RIPPLE_SLOT_COUNT; s++) {
                if (g_renderStateBlock[s] != 14)
                    continue;
                spawned++;
                // Slot corners are stored as x, z pairs. Entries 0 and 2 are the x of corners on
                // opposite sides, and 1 and 5 the z of corners on opposite sides, so these
                // averages give the square's centre.
                int x = (g_particleSlots[s][0] + g_particleSlots[s][2]) / 2;
                int z = (g_particleSlots[s][1] + g_particleSlots[s][5]) / 2;
                land += IsOnTrackSurface(static_cast<float>(x), static_cast<float>(z)) != 0;
                // Each ripple is owned by the camera it was spawned around.
                EXPECT_EQ(g_particleOwner[s], 0);
                g_renderStateBlock[s] = 0;   // free again for the next spawn
            }
        }
        if (place == 0)
            EXPECT_GT(spawned, 20) << "ripples around a camera over the sea";
        else
            EXPECT_EQ(spawned, 0) << "no ripples on land";
        // On both spots, no ripple centre may fall on the track surface.
        EXPECT_EQ(land, 0);
    }
}

TEST(WeatherOptions, NamesAndTheGameCommandLine) {
    // Only exact lower-case names are accepted; other spellings and null give −1.
    EXPECT_EQ(WeatherTypeFromName("clear"), WEATHER_CLEAR);
    EXPECT_EQ(WeatherTypeFromName("rain"), WEATHER_RAIN);
    EXPECT_EQ(WeatherTypeFromName("snow"), WEATHER_SNOW);
    EXPECT_EQ(WeatherTypeFromName("Rain"), -1);
    EXPECT_EQ(WeatherTypeFromName(""), -1);
    EXPECT_EQ(WeatherTypeFromName(nullptr), -1);
    EXPECT_EQ(TimeOfDayFromName("sunrise"), TOD_SUNRISE);
    EXPECT_EQ(TimeOfDayFromName("night"), TOD_NIGHT);
    EXPECT_EQ(TimeOfDayFromName("noon"), -1);

    // argv[0] is the program name; --race, --weather and --time follow as option and value pairs.
    const char* good[] = {"kelvax", "--race", "2", "--weather", "snow", "--time", "sunset"};
    int hv = 0;
    ParseCommandLine(7, const_cast<char**>(good), &hv);
    // hv is 0 after a command line that parses, and the forced values stay set until the next
    // parse.
    EXPECT_EQ(hv, 0);
    EXPECT_EQ(g_forcedWeather, WEATHER_SNOW);
    EXPECT_EQ(g_forcedTimeOfDay, TOD_SUNSET);
    // A local race takes them, replacing the usual choice.
    g_trackId = TRACK_TORVEN_CITY;
    g_demoMode = DEMO_NONE;
    g_timeOfDay = TOD_DAY;
    LoadTrackSinglePlayer();
    EXPECT_EQ(g_weatherType, WEATHER_SNOW);
    EXPECT_EQ(g_timeOfDay, TOD_SUNSET);
    // Time attacks and EMERALD keep their clear sky.
    g_raceType = RACE_TIMEATTACK;
    g_raceSubMode = SUBMODE_NORMAL;
    LoadTrackSinglePlayer();
    EXPECT_EQ(g_weatherType, WEATHER_CLEAR);
    // Back in a GP race, EMERALD alone still keeps a clear sky while snow is forced.
    g_raceType = RACE_GP;
    g_trackId = TRACK_GLIMAR_EMERALD;
    LoadTrackSinglePlayer();
    EXPECT_EQ(g_weatherType, WEATHER_CLEAR);

    const char* bad[] = {"kelvax", "--weather", "fog"};
    ParseCommandLine(3, const_cast<char**>(bad), &hv);
    // The bad weather name leaves hv at 3 and drops the forced weather back to −1.
    EXPECT_EQ(hv, 3);
    EXPECT_EQ(g_forcedWeather, -1);
    // A command line with no options also leaves the forced weather at −1, so each parse starts
    // from unforced values.
    ParseCommandLine(1, const_cast<char**>(good), &hv);
    EXPECT_EQ(g_forcedWeather, -1);

    // The headless runner rejects an unknown weather with exit status 2 and names the accepted
    // values on stderr.
    ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "1", "--weather", "hail"}, "", 60000);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--weather takes clear, rain or snow"), std::string::npos) << r.err;
}

// Drawing frames changes which drops respawn, never the race: the same race hashes alike
// with and without drawing, in rain (lightning writes the racers' records) and in snow.
TEST(WeatherDeterminism, RaceHashIsTheSameWithAndWithoutDrawing) {
    for (int weather : {WEATHER_RAIN, WEATHER_SNOW}) {
        SCOPED_TRACE(weather);
        // Index 0 holds the undrawn run, index 1 the drawn one.
        uint64_t hash[2];
        int drops[2] = {0, 0};
        for (int draw = 0; draw < 2; draw++) {
            StartRace(TRACK_BALMIR_ISLAND, weather, TOD_DAY);
            if (draw) {
                std::string dir = MakeTempDir("weatherdet");
                // Rendering one frame here opens the GL context that the drawn ticks need; the
                // picture itself is discarded.
                ASSERT_EQ(RenderRaceFramePNG((dir + "/f.png").c_str(), 1), 1);   // opens the GL context
                RemoveTree(dir);
                // g_numHumans is set back to 1 after the frame, so the drawn run ticks with the
                // same single human as the undrawn run.
                g_numHumans = 1;
            }
            for (int t = 0; t < 400; t++) {
                RunRaceTick(nullptr, draw);
                // Over all ticks, this counts the drops left marked as outside the last drawn
                // view.
                for (const PrecipParticle& p : g_precipParticles)
                    drops[draw] += p.state == 0;
            }
            // RaceStateHash is taken after the same 400 ticks in both runs.
            hash[draw] = RaceStateHash();
        }
        EXPECT_EQ(drops[0], 0) << "without drawing every drop counts as seen";
        EXPECT_GT(drops[1], 0) << "drawing marks drops outside the view";
        EXPECT_EQ(hash[0], hash[1]);
    }
}

// Pictures from the headless runner on the grid, where the racers have not moved yet.
std::string SimFrame(const std::string& dir, int track, const char* weather, const char* tod, int ticks,
                     std::string* state) {
    // The file name joins track, weather and time, so each call writes its own picture in the
    // shared directory.
    std::string png = dir + "/t" + std::to_string(track) + weather + tod + ".png";
    ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(track), "--ticks",
                               std::to_string(ticks), "--weather", weather, "--time", tod, "--png", png},
                              "", 180000);
    EXPECT_EQ(r.status, 0) << r.err;
    // Everything from the first "state " in the runner's output is kept, so two runs can be
    // compared on race state. It is empty when that text is absent.
    size_t at = r.out.find("state ");
    *state = at == std::string::npos ? "" : r.out.substr(at);
    return png;
}

// Night tints the world (every track vertex takes the tint) and leaves the HUD as it is.
TEST(WeatherPictures, NightTintsTheSceneAndNotTheHud) {
    std::string dir = MakeTempDir("weatherpic");
    std::string sDay, sNight;
    RgbImage day, night;
    // Both pictures are taken after 30 ticks on track 2 in clear weather.
    ASSERT_TRUE(ReadPngRgb(SimFrame(dir, 2, "clear", "day", 30, &sDay), &day));
    ASSERT_TRUE(ReadPngRgb(SimFrame(dir, 2, "clear", "night", 30, &sNight), &night));
    // Equal state output shows that both pictures come from the same race, so any difference comes
    // from the time of day.
    EXPECT_EQ(sDay, sNight) << "the time of day does not move the racers";
    int scene = 0, hud = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // The race timer's white digits; the sky drawn behind them takes the night.
            const unsigned char* d = day.At(x, y);
            // A pixel counts as HUD only when it is near white in the day picture, with every
            // channel at least 235, and lies in the top-right strip: y below 56 and x from 500.
            bool inHud = y < 56 && x >= 500 && std::min({d[0], d[1], d[2]}) >= 235;
            if (Differs(day, night, x, y))
                (inHud ? hud : scene)++;
        }
    EXPECT_EQ(hud, 0);
    // More than an eighth of the 640 × 480 picture, 38400 pixels, must change at night.
    EXPECT_GT(scene, 640 * 480 / 8) << "the road in front of the camera takes the night's tint";
    RemoveTree(dir);
}

// With the same race state, the rain adds its drops and splashes and nothing else: every pixel
// that changes lies inside the screen rectangle of a drop that was drawn.
TEST(WeatherPictures, RainStreaksAreTheOnlyDifference) {
    // Sixty undrawn ticks let the rain fill in before the picture is taken.
    StartRace(TRACK_TORVEN_CITY, WEATHER_RAIN, TOD_DAY);
    RunTicks(60, 0);
    std::string dir = MakeTempDir("rainpic");
    RgbImage with, without;
    ASSERT_EQ(RenderRaceFramePNG((dir + "/with.png").c_str(), 1), 1);
    // The rectangles the drops were drawn in (camera 0 is the picture's camera).
    std::vector<std::array<float, 4>> rects;
    // The viewport and clip of camera 0 are set, so SpriteScreenRect projects the drops the way
    // the frame drew them.
    SetViewportFromConfig(g_viewportArray[0]);
    SetViewportClipRect(&g_viewportConfigArray[0]);
    for (const PrecipParticle& p : g_precipParticles) {
        // Drops marked unseen or below the ground are not drawn, so they get no rectangle.
        if (!p.state || p.posY < 0)
            continue;
        int64_t cam[3];
        // Particle positions are shifted from 1/256 to whole units before the camera position is
        // subtracted in 64-bit arithmetic.
        SpriteToCamera((p.posX >> 8) - static_cast<int64_t>(g_camIntX), (p.posY >> 8) - static_cast<int64_t>(g_camIntY),
                       (p.posZ >> 8) - static_cast<int64_t>(g_camIntZ), cam);
        float r[4];
        if (SpriteScreenRect(cam, cam[2], p.sizeW, p.sizeH, r))
            rects.push_back({r[0], r[1], r[2], r[3]});
    }
    ASSERT_FALSE(rects.empty()) << "some drops fall in front of the camera";
    // The drops are saved, hidden below the ground for the second frame, then copied back so the
    // world is left as it was.
    std::vector<PrecipParticle> saved(g_precipParticles, g_precipParticles + PRECIP_PARTICLE_COUNT);
    for (PrecipParticle& p : g_precipParticles)
        p.posY = -1;   // below the ground: not drawn
    ASSERT_EQ(RenderRaceFramePNG((dir + "/without.png").c_str(), 1), 1);
    std::copy(saved.begin(), saved.end(), g_precipParticles);
    ASSERT_TRUE(ReadPngRgb(dir + "/with.png", &with));
    ASSERT_TRUE(ReadPngRgb(dir + "/without.png", &without));
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            if (!Differs(with, without, x, y))
                continue;
            bool in = false;
            // A changed pixel counts as inside when it lies within one pixel of some drop
            // rectangle, which allows for edge rounding.
            for (const auto& r : rects)
                in = in || (x >= r[0] - 1 && x <= r[2] + 1 && y >= r[1] - 1 && y <= r[3] + 1);
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 20) << "the drops show";
    EXPECT_EQ(outside, 0) << "pixels changed away from every drop";
    RemoveTree(dir);
}

}   // namespace

namespace {

// Draws of the effect sprites from the chase camera of a race on CITY.
class SpriteDraws : public testing::Test {
protected:
    // The race and the GL context are set up once for the whole suite, and each test then draws
    // into them.
    static void SetUpTestSuite() {
        StartRace(TRACK_TORVEN_CITY, WEATHER_CLEAR, TOD_DAY);
        RunTicks(5, 0);
        std::string dir = MakeTempDir("sprites");
        ASSERT_EQ(RenderRaceFramePNG((dir + "/f.png").c_str(), 1), 1);   // opens the GL context
        RemoveTree(dir);
    }
    // Each test restarts from the one-human viewport and camera 0's view and clip, with the draw
    // counters at zero.
    void SetUp() override {
        g_numHumans = 1;
        ApplyViewportGeometry();
        SetViewportFromConfig(g_viewportArray[0]);
        SetViewportClipRect(&g_viewportConfigArray[0]);
        R_ResetStateStats();
    }
    // Returns the fans drawn since the last reset and resets the counters, so successive calls
    // count separate draws.
    static unsigned Draws() {
        R_StateStats s;
        R_GetStateStats(&s);
        unsigned n = s.fans;
        R_ResetStateStats();
        return n;
    }
    // World point (units, y up) `dist` units straight ahead of the eye, moved by (dx, dy).
    static void Ahead(int dist, int dx, int dy, int out[3]) {
        // Entries 2, 5 and 8 of the view matrix give the forward axis in 1/4096 units. dx and dy
        // shift the point sideways and up; z gets no shift.
        out[0] = g_camIntX + g_viewMtx[2] * dist / 4096 + dx;
        out[1] = g_camIntY + g_viewMtx[5] * dist / 4096 + dy;
        out[2] = g_camIntZ + g_viewMtx[8] * dist / 4096;
    }
};

TEST_F(SpriteDraws, RingFadesOutAndIsNotDrawnWhenItsAlphaIsZero) {
    float far = g_farClipFloat;
    ASSERT_GT(far, 1000.0f);
    struct Case {
        double lo, hi;   // fraction of the far distance the ring's depth falls in
        unsigned draws;
    } cases[] = {{0.04, 0.06, 1}, {0.84, 0.86, 1}, {0.8993, 0.8999, 0}, {0.94, 0.96, 0}};
    for (const Case& c : cases) {
        // Walk out until the ring's camera depth is inside the range.
        int p[3] = {0, 0, 0};
        bool found = false;
        // The walk starts 64 units before the lower bound and steps one unit at a time until
        // SpriteToCamera puts the depth inside the open range.
        for (int d = static_cast<int>(far * c.lo) - 64; d < far * c.hi + 64 && !found; d++) {
            Ahead(d, 0, 0, p);
            int64_t cam[3];
            SpriteToCamera(p[0] - g_camIntX, p[1] - g_camIntY, p[2] - g_camIntZ, cam);
            double q = static_cast<double>(cam[2]) / far;
            found = q > c.lo && q < c.hi;
        }
        ASSERT_TRUE(found);
        // The ring is drawn at the point found, and Draws counts its fans.
        RenderHiddenSubEntry(p[0], p[1], p[2]);
        EXPECT_EQ(Draws(), c.draws) << "ring at " << c.lo << "-" << c.hi << " of the far distance";
    }
}

TEST_F(SpriteDraws, GateRibbonNeedsTwoEntries) {
    for (int n : {0, 1, 4}) {
        // gateTrailShown sets how many history entries are shown. The ribbon joins consecutive
        // entries, so n entries draw n − 1 pieces.
        g_playerBase[2].gateTrailShown = static_cast<int16_t>(n);
        for (int k = 0; k < GATE_HISTORY_ENTRIES; k++) {
            int p[3];
            // Each entry is placed further ahead and further to the side, so every ribbon piece
            // stays in front of the camera.
            Ahead(200 + 20 * k, 10 * k, -30, p);
            // Fields 5, 6 and 7 of a history entry hold its x, y and z.
            g_gateHistoryBuf[2][k][5] = p[0];
            g_gateHistoryBuf[2][k][6] = p[1];
            g_gateHistoryBuf[2][k][7] = p[2];
        }
        RenderAirWaterEffect(2);
        EXPECT_EQ(Draws(), n < 2 ? 0u : static_cast<unsigned>(n - 1)) << n << " entries";
    }
    g_playerBase[2].gateTrailShown = 0;
}

// Corners of a ground square of half size s around (x, z) at height y, in one winding or the other.
void GroundSquare(int x, int y, int z, int s, int flip, int32_t q[12]) {
    // The corners run around the square in one direction; flip walks them backwards, which gives
    // the opposite winding.
    const int c[4][2] = {{-s, s}, {s, s}, {s, -s}, {-s, -s}};
    for (int k = 0; k < 4; k++) {
        int j = flip ? 3 - k : k;
        q[3 * k] = x + c[j][0];
        q[3 * k + 1] = y;
        q[3 * k + 2] = z + c[j][1];
    }
}

TEST_F(SpriteDraws, PickupShadowsNeverOnEmerald) {
    int p[3];
    Ahead(300, 0, -40, p);
    int saved = g_trackId;
    // The list has room for 2 × PICKUP_SHADOW_QUADS entries plus a terminator. It is saved before
    // each track and restored after.
    int16_t savedList[2 * PICKUP_SHADOW_QUADS + 1];
    for (int track : {TRACK_TORVEN_CITY, TRACK_GLIMAR_EMERALD}) {
        memcpy(savedList, g_pickupShadowList[track], sizeof(savedList));
        // Object 0 with quad 0 and object 0 with quad 1: one winding faces the camera.
        const int16_t list[5] = {0, 0, 0, 1, -1};
        memcpy(g_pickupShadowList[track], list, sizeof(list));
        GroundSquare(p[0], p[1], p[2], 30, 0, g_pickupShadowVerts[0]);
        GroundSquare(p[0], p[1], p[2], 30, 1, g_pickupShadowVerts[1]);
        // With these flags the shadow is drawn on CITY; with −1 it is not.
        g_objectStructArray[0].flags = 10;
        g_trackId = track;
        DrawPickupShadows();
        // Only the winding that faces the camera is drawn, so CITY gives one draw and EMERALD
        // gives none.
        EXPECT_EQ(Draws(), track == TRACK_GLIMAR_EMERALD ? 0u : 1u) << "track " << track;
        g_objectStructArray[0].flags = -1;   // collected: its shadow goes with it
        DrawPickupShadows();
        EXPECT_EQ(Draws(), 0u);
        memcpy(g_pickupShadowList[track], savedList, sizeof(savedList));
    }
    g_trackId = saved;
}

TEST_F(SpriteDraws, SplashOutOfItsOwnersViewIsFreed) {
    memset(g_renderStateBlock, 0, sizeof(g_renderStateBlock));
    int front[3], behind[3];
    Ahead(300, 0, 0, front);
    Ahead(-300, 0, 0, behind);
    // Slot 0 is in front of its owner, camera 0, and stays at 14. Slot 1 is behind camera 0 and is
    // freed to 0. Slot 2 is behind too but owned by camera 1, so camera 0 neither draws nor frees
    // it.
    struct Slot {
        const int* at;
        int owner;
        int32_t framesAfter;
        unsigned drawn;
    } slots[] = {{front, 0, 14, 1}, {behind, 0, 0, 0}, {behind, 1, 14, 0}};
    for (int s = 0; s < 3; s++) {
        const int x = slots[s].at[0], z = slots[s].at[2];
        // The corners are x, z pairs of an 80-unit square around the point.
        const int32_t c[8] = {x - 40, z + 40, x + 40, z + 40, x + 40, z - 40, x - 40, z - 40};
        memcpy(g_particleSlots[s], c, sizeof(c));
        g_renderStateBlock[s] = 14;
        g_particleAge[s] = 3;
        g_particleOwner[s] = slots[s].owner;
    }
    DrawGroundParticlesD3D(0);
    // At most the one visible splash is drawn.
    EXPECT_LE(Draws(), 1u);
    for (int s = 0; s < 3; s++)
        EXPECT_EQ(g_renderStateBlock[s], slots[s].framesAfter) << "slot " << s;
    memset(g_renderStateBlock, 0, sizeof(g_renderStateBlock));
}

TEST_F(SpriteDraws, NameTagsShowLettersAndDigitsOnly) {
    // Letters map case-insensitively to 0–25 and digits to 26–35. Anything else, including a byte
    // above 127, has no glyph.
    EXPECT_EQ(NameTagGlyph('a'), 0);
    EXPECT_EQ(NameTagGlyph('Z'), 25);
    EXPECT_EQ(NameTagGlyph('0'), 26);
    EXPECT_EQ(NameTagGlyph('9'), 35);
    EXPECT_EQ(NameTagGlyph('-'), -1);
    EXPECT_EQ(NameTagGlyph(' '), -1);
    EXPECT_EQ(NameTagGlyph('\xe9'), -1);
    // Unrecognised platform names fall back to column 224, and so does null.
    EXPECT_EQ(NameTagPlatformColumn("windows", 0), 160);
    EXPECT_EQ(NameTagPlatformColumn("dreamcast", 3), 64);
    EXPECT_EQ(NameTagPlatformColumn("dreamcast", 2), 0);
    EXPECT_EQ(NameTagPlatformColumn("", 0), 224);
    EXPECT_EQ(NameTagPlatformColumn(nullptr, 0), 224);

    // Racer 1 in front of the camera, in a network race where racer 0 is this machine's.
    int p[3];
    Ahead(300, 0, -60, p);
    Player saved = g_playerBase[1];
    // Player positions are in 1/4096 units, with y pointing the opposite way to the world's y.
    g_playerBase[1].posX = p[0] * 4096;
    g_playerBase[1].posY = -p[1] * 4096;
    g_playerBase[1].posZ = p[2] * 4096;
    g_playerBase[1].yOffset = 0;
    // Only a, b, c and 1 in this name have glyphs, so four characters are drawn.
    net_set_slot_name(1, "a-b c!1");
    g_isNetworkGame = 1;
    g_localPlayerIndex = 0;
    RenderNetworkPlayers();
    // The platform icon is drawn only when sprite page 51 is loaded.
    unsigned expected = 1 + 4 + (SpritePageReady(51) ? 1 : 0);   // pointer, a b c 1, platform icon
    EXPECT_EQ(Draws(), expected);
    g_isNetworkGame = 0;
    RenderNetworkPlayers();
    EXPECT_EQ(Draws(), 0u) << "no tags outside network races";
    net_set_slot_name(1, nullptr);
    // The slot name and racer 1 are put back for later tests.
    g_playerBase[1] = saved;
}

TEST_F(SpriteDraws, BalloonShowsItsFrontAndVanishesBeyondTheFog) {
    int p[3];
    Ahead(300, 0, 0, p);
    // At 300 units ahead, the balloon draws some of its BALLOON_POLY_COUNT faces but not all,
    // because faces turned away are culled.
    RenderBalloonModelForRace(p[0], p[1], p[2], 0, 0, 0, 230, 40, 40);
    unsigned near = Draws();
    EXPECT_GT(near, 8u);
    EXPECT_LT(near, static_cast<unsigned>(BALLOON_POLY_COUNT)) << "faces turned away are not drawn";
    // At twice the far clip distance the balloon is past the fog and draws nothing.
    Ahead(static_cast<int>(g_farClipFloat * 2.0f), 0, 0, p);
    RenderBalloonModelForRace(p[0], p[1], p[2], 0, 0, 0, 230, 40, 40);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(SpriteDraws, CollectEffectsKeepTheStateStackBalanced) {
    CollectEffect buf[COLLECT_EFFECT_COUNT];
    memset(buf, 0, sizeof(buf));
    int p[3];
    Ahead(300, 0, 0, p);
    const int16_t flags[5] = {0x20, 0x20, 0, 0x10, 0x20};   // additive, additive, normal, half, additive
    for (int i = 0; i < 5; i++) {
        // Effect positions are in 1/256 units, with y negated.
        buf[i].posX = p[0] * 256;
        buf[i].posY = -p[1] * 256;
        buf[i].posZ = p[2] * 256;
        buf[i].halfW = flags[i];
        buf[i].lifetime = 10;
        buf[i].billboardSize = 9;
        buf[i].uvSpan = 16;
        buf[i].uvBaseY = 96;
        buf[i].tpage = static_cast<uint8_t>(g_tpageCharBase);
    }
    // Whatever blend modes the five effects push, the state stack must return to its starting
    // depth and the blend mode to alpha.
    int depth = R_GetStackDepth();
    DrawCollectEffectsD3D(buf);
    EXPECT_EQ(Draws(), 5u);
    EXPECT_EQ(R_GetStackDepth(), depth);
    EXPECT_EQ(R_GetDesiredState().blendMode, R_BLEND_ALPHA);
}

}   // namespace
