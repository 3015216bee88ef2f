// The race frame the headless runner writes in the middle of a race: the HUD timer shows the
// racer's race time in the digits of the icon page, and the racers' models stand where the
// chase camera looks.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_support.h"
#include "png_image.h"
#include "test_support.h"
#include "render/gl/texture.h"

namespace {

// Minutes, seconds and hundredths of a time in sixtieths, as the timer shows them.
void TimerDigits(int frames, int d[6]) {
    int m = frames / 3600, s = frames / 60 % 60, c = frames % 60 * 100 / 60;
    int v[3] = {m, s, c};
    for (int k = 0; k < 3; k++) {
        d[2 * k] = v[k] / 10 % 10;
        d[2 * k + 1] = v[k] % 10;
    }
}

const int kDigitPage = 30;

// Compares the pixels of one timer digit (drawn 16 x 32 at (x, y) from the 8 x 16 texels at
// (digit * 8, 136)) with the page; returns the number of opaque texels compared, or -1 on a
// mismatch.
int CompareDigit(const RgbImage& img, int x, int y, int digit, std::string* why) {
    int compared = 0;
    const float w = 16, h = 32, uw = 8, vh = 16;
    for (int sy = y + 1; sy < y + 31; sy++) {
        for (int sx = x + 1; sx < x + 15; sx++) {
            float fu = digit * 8 + 0.5f + (sx + 0.5f - x) / w * (uw - 1);
            float fv = 136 + 0.5f + (sy + 0.5f - y) / h * (vh - 1);
            float du = fu - static_cast<int>(fu), dv = fv - static_cast<int>(fv);
            if (du < 0.15f || du > 0.85f || dv < 0.15f || dv > 0.85f)
                continue;   // too close to a texel edge to tell
            uint16_t t = g_tpagePixelBuf[kDigitPage][static_cast<int>(fv) * 256 + static_cast<int>(fu)];
            if (TpageIsKey(t))
                continue;   // the scene shows through
            const unsigned char* p = img.At(sx, sy);
            int want[3] = {Widen5(t >> 11), Widen5((t >> 6) & 31), Widen5(t & 31)};
            for (int c = 0; c < 3; c++) {
                if (std::abs(p[c] - want[c]) > 12) {
                    char buf[160];
                    snprintf(buf, sizeof(buf), "pixel (%d, %d) is %d,%d,%d, the digit %d wants %d,%d,%d", sx, sy, p[0],
                             p[1], p[2], digit, want[0], want[1], want[2]);
                    *why = buf;
                    return -1;
                }
            }
            compared++;
        }
    }
    return compared;
}

// Racer 0's summed lap times from the runner's output.
int RaceTimeOfRacer0(const std::string& out) {
    size_t at = out.find("racer 0 ");
    if (at == std::string::npos)
        return -1;
    at = out.find(" laps ", at);
    int t[3] = {0, 0, 0};
    if (at == std::string::npos || sscanf(out.c_str() + at, " laps %d %d %d", &t[0], &t[1], &t[2]) != 3)
        return -1;
    return t[0] + t[1] + t[2];
}

TEST(SimFrame, MidRaceTimerShowsTheRaceTimeInTheIconPageDigits) {
    std::string dir = MakeTempDir("simframe");
    for (int track : {1, 4}) {
        SCOPED_TRACE(track);
        std::string png = dir + "/mid" + std::to_string(track) + ".png";
        ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(track), "--max-ticks",
                                   "700", "--png", png},
                                  "", 180000);
        ASSERT_EQ(r.status, 0) << r.err;
        int frames = RaceTimeOfRacer0(r.out);
        ASSERT_GT(frames, 60) << r.out;
        RgbImage img;
        ASSERT_TRUE(ReadPngRgb(png, &img));
        ASSERT_EQ(img.w, 640);
        {
            ScopedChdir cd(GeneratedDataDir());
            ASSERT_EQ(LoadTPageRGB(kDigitPage, "./GENERAL/ICON01.RAW"), 1);
        }
        int d[6];
        TimerDigits(frames, d);
        static const int dx[6] = {0, 16, 38, 54, 76, 92};
        for (int k = 0; k < 6; k++) {
            std::string why;
            int n = CompareDigit(img, 512 + dx[k], 16, d[k], &why);
            EXPECT_GT(n, 10) << "timer digit " << k << " (" << d[k] << "): " << why;
        }
    }
    RemoveTree(dir);
}

// On the grid the camera stands behind racer 0: with another character in racer 0's place
// (and so in the others'), the pixels that change are the racers' models in the middle of
// the picture, while the sky above them stays as it was.
TEST(SimFrame, RacersModelsStandWhereTheCameraLooks) {
    std::string dir = MakeTempDir("simgrid");
    RgbImage frames[2];
    const char* chars[2] = {"0", "5"};
    for (int k = 0; k < 2; k++) {
        std::string png = dir + "/grid" + chars[k] + ".png";
        ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "3", "--ticks", "1", "--character",
                                   chars[k], "--png", png},
                                  "", 180000);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadPngRgb(png, &frames[k]));
        ASSERT_EQ(frames[k].w, 640);
        ASSERT_EQ(frames[k].h, 480);
    }
    int middle = 0, sky = 0;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            const unsigned char *a = frames[0].At(x, y), *b = frames[1].At(x, y);
            bool differs = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
            if (!differs)
                continue;
            if (x >= 160 && x < 480 && y >= 160 && y < 480)
                middle++;
            else if (y < 120 && x < 440)
                sky++;
        }
    }
    EXPECT_GT(middle, 400) << "racers' models in the middle of the picture";
    EXPECT_EQ(sky, 0) << "pixels changed high in the sky";
    RemoveTree(dir);
}

// The grid seen from in front during the start fly-in: racer 0 stands in the middle of the
// picture, character 0 (blue) in one frame and character 2 (red) in the other, with the same
// camera. Its pixels are strongly coloured, in each character's own colour, where the
// untextured figures were one brownish grey.
TEST(SimFrame, RacersAreTexturedInTheirOwnColours) {
    std::string dir = MakeTempDir("simcolours");
    RgbImage frames[2];
    const char* chars[2] = {"0", "2"};
    for (int k = 0; k < 2; k++) {
        std::string png = dir + "/grid" + chars[k] + ".png";
        ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "1", "--ticks", "100",
                                   "--character", chars[k], "--png", png},
                                  "", 180000);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(ReadPngRgb(png, &frames[k]));
    }
    int changed = 0, vivid[2] = {0, 0};
    long sum[2][3] = {{0, 0, 0}, {0, 0, 0}};
    for (int y = 325; y < 380; y++)
        for (int x = 290; x < 340; x++) {
            const unsigned char *a = frames[0].At(x, y), *b = frames[1].At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24)
                continue;
            changed++;
            for (int k = 0; k < 2; k++) {
                const unsigned char* p = frames[k].At(x, y);
                vivid[k] += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) >= 80;
                for (int c = 0; c < 3; c++)
                    sum[k][c] += p[c];
            }
        }
    ASSERT_GT(changed, 150) << "racer 0 in the middle of the picture";
    for (int k = 0; k < 2; k++)
        EXPECT_GT(vivid[k] * 5, changed * 2) << "character " << chars[k] << ": racer 0 is mostly grey";
    // Hue of the mean colour (red - green, green - blue): blue against red, not two greys.
    long hue[2][2];
    for (int k = 0; k < 2; k++) {
        hue[k][0] = (sum[k][0] - sum[k][1]) / changed;
        hue[k][1] = (sum[k][1] - sum[k][2]) / changed;
    }
    EXPECT_GT(std::abs(hue[0][0] - hue[1][0]) + std::abs(hue[0][1] - hue[1][1]), 60)
        << "racer 0 looks the same in both characters";
    RemoveTree(dir);
}

}   // namespace

namespace {

// With the camera off the road looking back at it, the sky above the horizon, the panorama
// or water just below it and the ground between the camera and the road are all drawn on
// every track, in one and in four views: never the black the frame is cleared to.
TEST(SimFrame, OffRoadCameraSeesSkyAndGroundNeverTheClearColour) {
    std::string dir = MakeTempDir("simoffroad");
    // Elevation -65 of 4096 with the vertical projection scale 512: the horizon stands 51
    // pixels above the view's centre (64 lower on the backdrop-only track).
    const int horizonAboveCentre = 51;
    for (int views : {1, 4}) {
        for (int track = 1; track <= 5; track++) {
            SCOPED_TRACE("track " + std::to_string(track) + ", views " + std::to_string(views));
            std::string png = dir + "/off" + std::to_string(track) + "_" + std::to_string(views) + ".png";
            ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(track), "--ticks",
                                       "300", "--png", png, "--viewports", std::to_string(views), "--camera-off-road"},
                                      "", 180000);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_NE(r.out.find("camera 0 eye"), std::string::npos) << r.out;
            RgbImage img;
            ASSERT_TRUE(ReadPngRgb(png, &img));
            ASSERT_EQ(img.w, 640);
            ASSERT_EQ(img.h, 480);
            int vw = views == 1 ? 640 : 320, vh = views == 1 ? 480 : 240;
            for (int vp = 0; vp < views; vp++) {
                int left = views == 1 ? 0 : (vp & 1) * 320, top = views == 1 ? 0 : (vp >> 1) * 240;
                int horizon = top + vh / 2 - horizonAboveCentre + (track == 5 ? 64 : 0);
                struct Probe {
                    const char* what;
                    int y;
                } probes[] = {
                    {"sky above the horizon", views == 1 ? horizon - 60 : top + 40},
                    {"just below the horizon", horizon + 15},
                    {"ground between camera and road", top + vh - 25},
                };
                for (const Probe& p : probes) {
                    for (int dx : {-40, 0, 40}) {
                        int x = left + vw / 2 + dx;
                        const unsigned char* c = img.At(x, p.y);
                        EXPECT_FALSE(c[0] == 0 && c[1] == 0 && c[2] == 0)
                            << p.what << " at (" << x << ", " << p.y << ") in view " << vp;
                    }
                }
            }
        }
    }
    RemoveTree(dir);
}

}   // namespace
