// A quick race: a one-human grand prix on one track with the other four racers computer-
// driven, as the game's --race option starts it and the headless runner and tests run it.
#pragma once

// Race kind, racer count and characters: racer 0 gets `character`, racers 1-4 the lowest
// other characters in order. With `computerDrivesRacer0` no one is at the controls and no
// viewport is shown.
void QuickRaceAssign(int track, int character, int computerDrivesRacer0);
// The same five racers hunting balloons (sub-mode balloon): all 17 balloons are out, and
// racer 0's fifth balloon ends the race.
void BalloonRaceAssign(int track, int character, int computerDrivesRacer0);
// Racers that have run all their laps.
int QuickRaceFinishedRacers();
