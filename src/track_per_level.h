// Track world updates and triggers.
#pragma once

// Race frame: the current track's per-tick world update.
void UpdateTrackWorld();
