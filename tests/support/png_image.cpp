// PNG pictures read back for the picture tests.
#include "png_image.h"

#include <png.h>

#include <cstring>

// libpng's simplified reader. The header read fills width and height, and asking for
// PNG_FORMAT_RGB makes PNG_IMAGE_SIZE 3 × w × h bytes. On a failed finish, rgb is already resized
// while w and h keep their old values.
bool ReadPngRgb(const std::string& path, RgbImage* out) {
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    img.format = PNG_FORMAT_RGB;
    out->rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr))
        return false;
    out->w = static_cast<int>(img.width);
    out->h = static_cast<int>(img.height);
    return true;
}
