// Screenshots as numbered PNG files in "./SCREENSHOTS/" of the data directory.
#include "render/gl/screenshot.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "render/gl/r_gl_backend.h"
#include "core/util.h"

#define SCREENSHOT_DIR "./SCREENSHOTS"
#define SCREENSHOT_MAX 9999

static int s_shotRequested = 0;

void Screenshot_Request() {
    s_shotRequested = 1;
}

void Screenshot_SaveIfRequested() {
    if (platform_take_screenshot_request())
        s_shotRequested = 1;
    if (!s_shotRequested)
        return;
    s_shotRequested = 0;
    Screenshot_Save(nullptr, 0);
}

// Creates the next free SHOTnnnn.PNG exclusively, so an existing shot is never overwritten.
static FILE* CreateNextShot(char* name, size_t size) {
    if (mkdir(SCREENSHOT_DIR, 0755) != 0 && errno != EEXIST) {
        DebugLog("Screenshot: cannot create %s\n", SCREENSHOT_DIR);
        return nullptr;
    }
    for (int n = 1; n <= SCREENSHOT_MAX; n++) {
        snprintf(name, size, SCREENSHOT_DIR "/SHOT%04d.PNG", n);
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            DebugLog("Screenshot: cannot create %s\n", name);
            return nullptr;
        }
        FILE* f = fdopen(fd, "wb");
        if (!f)
            close(fd);
        return f;
    }
    DebugLog("Screenshot: no free file name in %s\n", SCREENSHOT_DIR);
    return nullptr;
}

static int WritePng(FILE* f, const unsigned char* rgb, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    // libpng reports errors by longjmp; nothing here owns resources that need unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // OpenGL rows run bottom to top.
    for (int y = h - 1; y >= 0; y--)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * w * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The back buffer as RGB rows (bottom row first), or NULL; the caller frees it.
static unsigned char* ReadBackBuffer(int* wOut, int* hOut) {
    int w = 0, h = 0;
    platform_get_drawable_size(&w, &h);
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return nullptr;
    unsigned char* rgb = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * h * 3));
    if (!rgb)
        return nullptr;
    R_FlushDraws();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    *wOut = w;
    *hOut = h;
    return rgb;
}

// Writes the picture into the open file f (named path) and closes it; a file that could not
// be written whole is removed, so no broken picture is left behind.
static int WritePngAndClose(FILE* f, const char* path, const unsigned char* rgb, int w, int h) {
    int ok = WritePng(f, rgb, w, h);
    if (fclose(f) != 0)
        ok = 0;
    if (!ok)
        remove(path);
    return ok;
}

int Screenshot_Save(char* nameOut, int nameSize) {
    int w = 0, h = 0;
    unsigned char* rgb = ReadBackBuffer(&w, &h);
    if (!rgb)
        return 0;

    char name[64];
    FILE* f = CreateNextShot(name, sizeof(name));
    if (!f) {
        free(rgb);
        return 0;
    }
    int ok = WritePngAndClose(f, name, rgb, w, h);
    free(rgb);
    if (!ok) {
        DebugLog("Screenshot: failed to write %s\n", name);
        return 0;
    }
    DebugLog("Screenshot saved: %s\n", name);
    if (nameOut && nameSize > 0)
        snprintf(nameOut, static_cast<size_t>(nameSize), "%s", name);
    return 1;
}

int Screenshot_SaveToFile(const char* path) {
    if (!path || !*path)
        return 0;
    int w = 0, h = 0;
    unsigned char* rgb = ReadBackBuffer(&w, &h);
    if (!rgb)
        return 0;
    FILE* f = fopen(path, "wb");
    if (!f) {
        free(rgb);
        return 0;
    }
    int ok = WritePngAndClose(f, path, rgb, w, h);
    free(rgb);
    return ok;
}
