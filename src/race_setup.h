// Race start and racer set-up.
#pragma once

// Race set-up and the rival race: grid, racers, countdown.
void InitRaceStart();
