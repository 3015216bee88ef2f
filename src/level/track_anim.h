// Track object set-up and animation.
#pragma once

// Race frame: the animated objects of the current track.
void AnimateTrackObjects();
// Track animation rate, reset with the race state.
extern int g_trackAnimTickRate;
