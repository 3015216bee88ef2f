// Stands in for the per-tick track world updates and triggers until they are built.
#include "level/track_per_level.h"

void UpdateTrackWorld() {
}
