// PNG pictures written by the headless runner and the race frame, read back as RGB.
#pragma once

#include <string>
#include <vector>

struct RgbImage {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// The picture at path as 8-bit RGB rows; false when it cannot be read.
bool ReadPngRgb(const std::string& path, RgbImage* out);
