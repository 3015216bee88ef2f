// Set-up of the animated track objects of a level.
#pragma once

// Level set-up: object states, texture animations and door groups of the track.
void InitTrackAnimObjects();
// Which objects this race kind shows, the balloon set, and the pick-up shadows.
void InitObjectVisibility();
