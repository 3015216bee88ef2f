// Checked access to the track's objects and polygons by the fixed indices of the track
// animation and trigger tables. A data set with other contents may lack an index, or give an
// object fewer polygons: the caller then skips that piece, and the miss is logged once per
// level load.
#pragma once

#include "core/vertex_struct.h"
#include "track/track_types.h"

// Forgets the misses logged so far (level set-up).
void ResetTrackObjectLog();
// Object idx when it is in the store, else null (logged once). Scenery only: a kind-0 object
// has no pivot and counts as missing (what = purpose in the log line).
TrackObject* TrackSceneryAt(int idx, const char* what);
// Object idx of any kind, or null (logged once).
TrackObject* TrackObjectAt(int idx, const char* what);
// Store index of polygon firstPolygon + k of object idx, or -1 when the object or that many
// polygons are missing (logged once).
int TrackObjectPolygon(int idx, int k, const char* what);
// One past the last track polygon of the shared store (the models come first).
int TrackPolygonEnd();
// Whether ring door g of the terrain is open; a door the terrain lacks stays shut.
int TrackDoorOpen(int g);
// Whether object idx is in the store, scenery and not hidden; no log.
int TrackSceneryPresent(int idx);
