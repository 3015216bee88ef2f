// Track object set-up and animation.
#include "level/track_anim.h"

void AnimateTrackObjects() {
}
