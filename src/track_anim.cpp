// Track object set-up and animation.
#include "track_anim.h"

void AnimateTrackObjects() {
}
