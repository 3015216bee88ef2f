// Track world updates and triggers.
#include "track_per_level.h"

void UpdateTrackWorld() {
}
