// Sound effects on SDL_mixer's channels.
#include "sound/sfx_sdl.h"

void InitDirectSound() {
}

void CloseDirectSound() {
}
