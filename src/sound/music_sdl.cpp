// Music played as numbered CD tracks.
#include "sound/music_sdl.h"

void InitCDPlayer() {
}

void InitCD() {
}

void StopCD() {
}

void CloseCDDevice() {
}
