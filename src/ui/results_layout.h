// What the results screen shows, for its tests.
#pragma once

// The stored record of a character, category and track (-1 outside the tables).
int ResultsRecord(int charId, int category, int trackId);
// The first button offered: 2 after a network race, 1 after any race but a grand prix, else 0.
int ResultsFirstButton(int screenType, int afterNetworkRace);
