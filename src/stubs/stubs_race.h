// Calls and globals of other developers' modules that the race loop needs before those
// modules land: audio, render state and character animation. Dropped at merge.
#pragma once

#include "render/render_scene.h"

struct Player;

// Audio.
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "stubs/stubs_audio.h"
// The track's ambient sounds.
void StopAmbientSounds();

// Render state.
extern int g_polyCount;
extern int g_renderEnabled;
extern int g_renderPass;
extern int g_visibleObjectCount;
extern int g_parallaxWidth, g_parallaxWidthDouble;

