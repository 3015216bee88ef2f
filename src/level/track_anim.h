// Track object set-up and animation.
#pragma once

// Race frame: the animated objects of the current track.
void AnimateTrackObjects();
