// The short scenes after a grand-prix race: the podium and the rival introduction that leads
// to the one-on-one race.
#pragma once

#include <cstdint>

// Working copy of the seven emerald states shown by the emerald screen; the main flow
// commits it back into the progress block after the results.
extern int32_t g_charUnlockSource[7];

// The rival of a track's one-on-one race (Metal Pexo for any track without its own).
int RivalOfTrack(int trackId);
// The track's first and second emerald (-1: none); the emerald track gives none.
void TrackEmeralds(int trackId, int* first, int* second);

// Turns the finished race into the podium scene: the fanfare, every racer on the podium of
// its place, the orbiting camera; after a one-on-one race the rival's character word. The
// race loop then runs again on the same level until the orbit ends. The caller clears the
// track event timers (a level-set-up state) with it.
void AdvanceGrandPrixTrack();
// The rival introduction: racers 0-2 on the track's gathering points, racer 1 the rival,
// the camera on racer 2. The flow races two racers and then the one-on-one race.
void SetupSpecialRace();
// The emeralds collected in this race (-1: none): the track's first and second.
void RaceEmeralds(int* first, int* second);
// The emeralds of this race into the working copy (only a win keeps them); 1 when the copy
// now holds every emerald.
int CollectRaceEmeralds();
// Commits the working copy into the progress block; when all seven emeralds are held and
// the super form is still unknown, it becomes selectable.
void CommitEmeralds();
