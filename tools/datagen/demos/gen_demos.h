// The title demos: headless races of the engine itself on the generated tracks, recorded the
// way the title sequence plays them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One demo file: where it goes, the race it records and how long.
struct GenDemoSpec {
    const char* path;     // "./BIN/DEMOS/ISLAND.DEM" ...
    int track;
    int raceType;         // RACE_GP (one human and four computer racers) or RACE_MULTIPLAYER
    int humans;           // viewports, each human driven by the autopilot
    int chars[2];         // characters of the humans
    int weather;
    int timeOfDay;
    int ticks;            // recorded ticks (the demo's length)
};

#define GEN_DEMO_COUNT 9
// The nine demo files in the title sequence's order.
extern const GenDemoSpec g_genDemos[GEN_DEMO_COUNT];

// Runs the demo's race in the data set of the current directory with the humans driven by the
// autopilot and the computer racers at the title's pace, and gives the demo file's bytes and
// the hash of the racers at its last tick (what a playback of the file must end with). The
// engine must be started (StartUpWithoutWindow). 1 on success.
int Gen_RecordDemo(const GenDemoSpec& spec, std::vector<uint8_t>* file, uint64_t* endHash);
// Records and writes the nine demo files; the rest of the data set must be written already.
int Gen_WriteDemos(const std::string& root);
