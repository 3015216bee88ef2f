// Panoramas: a sky gradient over a ridge line of hills (or towers on City and Factory), tinted
// by the weather and the time of day: clouds by day, stars and lit windows by night, the low
// sun on one side of the strip at sunset and on the other at sunrise. The strip wraps at column
// 1663 without a seam (the sun's glow wraps with it).
#include "tracks/gen_track_parallax.h"

#include <algorithm>
#include <cmath>

#include "gen_fs.h"
#include "tracks/gen_track_course.h"
#include "track/track_load.h"

static const double kPi = 3.14159265358979323846;

// Small integer hash for stars and windows.
static uint32_t Hash2(int x, int y, int salt) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Distance in columns around the strip.
static double WrapDistance(int col, double centre) {
    double d = std::fabs(col - centre);
    return std::min(d, PARALLAX_WIDTH - d);
}

std::vector<uint8_t> Gen_BuildPanorama(int trackId, int weather, int time) {
    std::vector<uint8_t> img(PARALLAX_FILE_BYTES);
    // Sky colours at the top and at the horizon: day, night, sunset, sunrise.
    static const double kTop[4][3] = {{40, 90, 200}, {5, 8, 30}, {70, 50, 130}, {110, 130, 200}};
    static const double kHorizon[4][3] = {{170, 200, 240}, {30, 35, 70}, {250, 130, 60}, {255, 205, 170}};
    static const double kLandDim[4] = {1.0, 0.3, 0.65, 0.8};
    // Light on the land: warm at sunset, rosy at sunrise, blue at night.
    static const double kLandTint[4][3] = {{1.0, 1.0, 1.0}, {0.8, 0.9, 1.3}, {1.3, 0.95, 0.75}, {1.15, 1.0, 1.05}};
    time = time < 0 || time > 3 ? 0 : time;
    double top[3], hor[3];
    for (int k = 0; k < 3; k++)
        top[k] = kTop[time][k], hor[k] = kHorizon[time][k];
    if (weather == 1)
        for (int k = 0; k < 3; k++)
            top[k] = top[k] * 0.5 + 60, hor[k] = hor[k] * 0.5 + 70;
    if (weather == 2)
        for (int k = 0; k < 3; k++)
            top[k] = top[k] * 0.4 + 120, hor[k] = hor[k] * 0.3 + 170;
    double land[3] = {50, 110, 50};
    if (trackId == 2 || trackId == 4)
        land[0] = 80, land[1] = 80, land[2] = 95;
    if (trackId == 3)
        land[0] = 120, land[1] = 100, land[2] = 70;
    if (trackId == 5)
        land[0] = 30, land[1] = 140, land[2] = 90;
    double dim = kLandDim[time];
    // The sun sets on one side of the strip and rises on the other.
    double sunCol = (time == 2 ? 0.30 : 0.80) * PARALLAX_WIDTH + trackId * 37;
    int sunny = (time == 2 || time == 3);
    int towers = trackId == 2 || trackId == 4;
    for (int col = 0; col < PARALLAX_WIDTH; col++) {
        double a = 2 * kPi * col / PARALLAX_WIDTH;
        double ridge;
        if (towers) {
            // Blocks of towers: whole-number periods keep the strip seamless.
            int block = col / 32;
            ridge = 20 + ((block * 37 + trackId * 11) % 23) * 2.2;
        } else {
            ridge = 30 + 14 * std::sin(a * 3 + trackId) + 9 * std::sin(a * 7 + 1.3 * trackId) + 5 * std::sin(a * 17);
        }
        double sunD = WrapDistance(col, sunCol);
        for (int row = 0; row < PARALLAX_HEIGHT; row++) {
            uint8_t* p = &img[static_cast<size_t>((row * PARALLAX_WIDTH + col) * 3)];
            double height = PARALLAX_HEIGHT - 1 - row;   // the bottom row is the horizon
            double rgb[3];
            if (height < ridge) {
                double shade = 0.75 + 0.25 * height / ridge;
                for (int k = 0; k < 3; k++)
                    rgb[k] = land[k] * shade * dim * kLandTint[time][k] + (weather == 2 && height > ridge - 6 ? 150 : 0);
                // Lit windows in the towers at night and at dusk.
                if (towers && (time == 1 || time == 2) && col % 8 < 3 && row % 9 < 4 && height < ridge - 3 &&
                    Hash2(col / 8, row / 9, trackId) % 3 == 0) {
                    rgb[0] = 235, rgb[1] = 205, rgb[2] = 110;
                }
            } else {
                double t = static_cast<double>(row) / (PARALLAX_HEIGHT - 1);
                for (int k = 0; k < 3; k++)
                    rgb[k] = top[k] + (hor[k] - top[k]) * t;
                if (sunny) {
                    // A glow around the low sun, and its disc in clear weather.
                    double dy = height - 72;
                    double glow = std::exp(-(sunD * sunD) / (2 * 180.0 * 180.0) - (dy * dy) / (2 * 60.0 * 60.0));
                    double strength = weather == 0 ? 110 : 45;
                    static const double kGlow[2][3] = {{255, 120, 40}, {255, 235, 190}};
                    for (int k = 0; k < 3; k++)
                        rgb[k] += kGlow[time == 3][k] / 255.0 * strength * glow;
                    if (weather == 0 && sunD * sunD + dy * dy < 13 * 13)
                        rgb[0] = 255, rgb[1] = time == 2 ? 200 : 245, rgb[2] = time == 2 ? 120 : 210;
                } else if (time == 1 && weather == 0 && Hash2(col, row, 91) % 211 == 0) {
                    double b = 150 + Hash2(col, row, 92) % 100;   // stars
                    rgb[0] = rgb[1] = b, rgb[2] = b + 20;
                } else if (time == 0 && weather != 2) {
                    // Soft clouds high in the day sky.
                    double c = std::sin(a * 4 + trackId + 0.8 * std::sin(a * 11)) * std::sin(row * 0.11 + a * 2) +
                               0.25 * std::sin(a * 23 + row * 0.05);
                    double v = (c - 0.6) * 2.5 * (row < 70 ? 1.0 - row / 70.0 : 0.0);
                    if (v > 0)
                        for (int k = 0; k < 3; k++)
                            rgb[k] += (245 - rgb[k]) * std::min(1.0, v);
                }
            }
            for (int k = 0; k < 3; k++) {
                double v = std::max(0.0, std::min(255.0, rgb[k]));
                p[k] = static_cast<uint8_t>(v);
            }
            // Never the colour key: pure green stays reserved for transparency.
            if (p[0] <= 7 && p[1] >= 248 && p[2] <= 7)
                p[1] = 240;
        }
    }
    return img;
}

int Gen_WritePanoramas(const std::string& root, int trackId) {
    static const char* prefix[6] = {"", "./ISLAND/PARALLAX/_I", "./CITY/PARALLAX/_C", "./RUIN/PARALLAX/_R",
                                     "./FACTORY/PARALLAX/_F", "./EMERALD/PARALLAX/_E"};
    if (trackId == 5) {
        std::string path = std::string(prefix[5]) + ".RAW";
        return Gen_WriteFile(Gen_Path(root, path.c_str()), Gen_BuildPanorama(5, 0, 0));
    }
    static const char* weather[3] = {"", "_R", "_S"};
    // Day, night, sunset (shared with sunrise by name) and the sunrise sky of its own.
    static const char* times[4] = {"", "_N", "_DD", "_DU"};
    for (int w = 0; w < 3; w++)
        for (int t = 0; t < 4; t++) {
            std::string path = std::string(prefix[trackId]) + weather[w] + times[t] + ".RAW";
            if (!Gen_WriteFile(Gen_Path(root, path.c_str()), Gen_BuildPanorama(trackId, w, t)))
                return 0;
        }
    return 1;
}
