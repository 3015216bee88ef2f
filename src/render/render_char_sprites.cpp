// The built-in balloon model's pages.
#include "render/render_char_sprites.h"

uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];
