// Set-up of the animated track objects of a level.
#include "level/track_anim_init.h"

void InitTrackAnimObjects() {
}
