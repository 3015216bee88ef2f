// The autopilot: the computer driver's course turned into input words for a human racer, so
// that a race can be run, recorded and set as a record without a person at the controls (the
// headless runner's --autopilot, the generator's title demos).
#pragma once

#include <cstdint>

struct Player;

// Race set-up: forgets the previous race's place on the course.
void AutopilotReset();
// Once per tick for human racer 0-3: the input word that drives the racer along the middle
// of the course (accelerate, steer towards a point ahead; backwards along the course in a
// reverse time attack). Reads the racer and the course only, so a race re-run from the words
// it gave is the same race. Any other record, or no course, just accelerates.
uint16_t AutopilotWord(const Player* p);
