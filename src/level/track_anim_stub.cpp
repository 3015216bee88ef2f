// Stands in for the track object animation until it is built: track objects stand still.
#include "level/track_anim.h"

void AnimateTrackObjects() {
}
