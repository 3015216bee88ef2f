// Panoramas: a sky gradient over a ridge line of hills (or towers on City and Factory), tinted
// by the weather and the time of day; the strip wraps seamlessly at column 1663.
#include "tracks/gen_track_parallax.h"

#include <cmath>

#include "gen_fs.h"
#include "tracks/gen_track_course.h"
#include "track/track_load.h"

static const double kPi = 3.14159265358979323846;

std::vector<uint8_t> Gen_BuildPanorama(int trackId, int weather, int time) {
    std::vector<uint8_t> img(PARALLAX_FILE_BYTES);
    // Sky colours at the top and at the horizon.
    double top[3] = {40, 90, 200}, hor[3] = {170, 200, 240};
    if (time == 1)
        top[0] = 5, top[1] = 8, top[2] = 30, hor[0] = 30, hor[1] = 35, hor[2] = 70;
    else if (time == 2)
        top[0] = 70, top[1] = 60, top[2] = 140, hor[0] = 250, hor[1] = 150, hor[2] = 80;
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
    double dim = time == 1 ? 0.3 : time == 2 ? 0.7 : 1.0;
    for (int col = 0; col < PARALLAX_WIDTH; col++) {
        double a = 2 * kPi * col / PARALLAX_WIDTH;
        double ridge;
        if (trackId == 2 || trackId == 4) {
            // Blocks of towers: whole-number periods keep the strip seamless.
            int block = col / 32;
            ridge = 20 + ((block * 37 + trackId * 11) % 23) * 2.2;
        } else {
            ridge = 30 + 14 * std::sin(a * 3 + trackId) + 9 * std::sin(a * 7 + 1.3 * trackId) + 5 * std::sin(a * 17);
        }
        for (int row = 0; row < PARALLAX_HEIGHT; row++) {
            uint8_t* p = &img[static_cast<size_t>((row * PARALLAX_WIDTH + col) * 3)];
            double height = PARALLAX_HEIGHT - 1 - row;   // the bottom row is the horizon
            double rgb[3];
            if (height < ridge) {
                double shade = 0.75 + 0.25 * height / ridge;
                for (int k = 0; k < 3; k++)
                    rgb[k] = land[k] * shade * dim + (weather == 2 && height > ridge - 6 ? 150 : 0);
            } else {
                double t = static_cast<double>(row) / (PARALLAX_HEIGHT - 1);
                for (int k = 0; k < 3; k++)
                    rgb[k] = top[k] + (hor[k] - top[k]) * t;
            }
            for (int k = 0; k < 3; k++) {
                double v = std::max(0.0, std::min(255.0, rgb[k]));
                // Never the colour key: pure green stays reserved for transparency.
                p[k] = static_cast<uint8_t>(v);
            }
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
    static const char* times[3] = {"", "_N", "_DD"};
    for (int w = 0; w < 3; w++)
        for (int t = 0; t < 3; t++) {
            std::string path = std::string(prefix[trackId]) + weather[w] + times[t] + ".RAW";
            if (!Gen_WriteFile(Gen_Path(root, path.c_str()), Gen_BuildPanorama(trackId, w, t)))
                return 0;
        }
    return 1;
}
