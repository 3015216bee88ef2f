// Stands in for the set-up of the animated track objects until it is built.
#include "level/track_anim_init.h"

void InitTrackAnimObjects() {
}
