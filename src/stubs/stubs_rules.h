// Track data, audio, camera, animation, replay and network names the race rules use
// before their modules land. Dropped at merge in favour of the owners' definitions.
#pragma once

#include <cstdint>

struct Player;
struct CamStateEntry;

#include "anim/animation.h"
#include "track/track_load.h"
#include "track/track_types.h"

#include "render/camera.h"

// Race sound: the per-tick step.
void UpdateRaceSFX();


// Replay log of the race just run.
void SaveReplayLog();

// Network: nonzero once the common final order of a network race is in.
int NetRaceResultFinal();
