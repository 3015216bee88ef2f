// What every fuzz target shares: its description, the race world its inputs run in, files
// put where the game reads them, and the seeds taken from a data set.
//
// A target is one file, fuzz/fuzz_NAME.cpp, plus its line in fuzz/CMakeLists.txt. It defines
// FuzzOneInput and describes itself with KELVAX_FUZZ_TARGET. The first input loads a
// generated data set as the game starts a grand prix on ISLAND (KELVAX_FUZZ_DATA names the
// data set; without it one is generated); every input then runs with the working directory
// in a private copy of that data set, where FuzzPutFile replaces files for that input only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_RWops;

// A field of an input that the structure-aware mutation may set to a boundary value
// (0, -1, a store's size, the bytes left, near INT_MAX ...).
struct FuzzField {
    size_t offset;
    int width;       // 1, 2 or 4 bytes
    int bigEndian;
};

// Where a target's seeds go: written into a directory (scripts/fuzz.sh) or run (the replay).
struct FuzzSeedSink {
    void (*emit)(FuzzSeedSink* sink, const std::string& name, const std::vector<uint8_t>& bytes);
    std::string dataDir;   // the data set the seeds come from
    std::string outDir;    // for the directory writer
    int count;
};

struct FuzzTarget {
    const char* name;
    // Emits the target's seeds (inputs framed as the target reads them).
    void (*seeds)(FuzzSeedSink* sink);
    // The fields of one input, found the way its loader walks it; returns how many (at most max).
    int (*fields)(const uint8_t* data, size_t size, FuzzField* out, int max);
    const int* storeSizes;   // sizes of the stores the counts fill, 0-terminated
    size_t maxLen;           // longest input worth trying: past the loader's cap
};

#define KELVAX_FUZZ_TARGET(NAME, SEEDS, FIELDS, STORES, MAXLEN) \
    extern const FuzzTarget g_fuzzTarget = {#NAME, SEEDS, FIELDS, STORES, MAXLEN}

// Defined by the target: runs one input (called with the world loaded and the working
// directory in the private data set). Returns 0.
int FuzzOneInput(const uint8_t* data, size_t size);
extern const FuzzTarget g_fuzzTarget;

// Seeds: every data-set file matching the glob pattern (relative to the data set), each
// preceded by the prefix bytes and cut to cut bytes when cut is not 0.
void FuzzSeedFiles(FuzzSeedSink* sink, const char* pattern, const uint8_t* prefix = nullptr, size_t prefixLen = 0,
                   size_t cut = 0);
void FuzzSeedBytes(FuzzSeedSink* sink, const std::string& name, const std::vector<uint8_t>& bytes);

// Puts bytes at a data-set path (relative, as the game names it: "./BIN/EXTRAS/ISLAND.TER")
// for this input; the data set's own file is back for the next one.
void FuzzPutFile(const char* path, const uint8_t* data, size_t size);

// A file this input may make (a damaged file kept aside as "*.bad", a replay log): removed
// after the input, and the data set's own file, if any, is back.
void FuzzScratchFile(const char* path);

// The world's race back: a grand prix on ISLAND with five computer racers, clear, by day.
void FuzzQuickRace();
// Plays the recording at path (a replay log, or a title demo when titleDemo) as the game plays
// it: read into the race set-up, the race loaded for its track (the full set-up when that is
// not the loaded one), then race ticks with the recorded words until the recording has been
// played or maxTicks have run, drawing every drawEvery-th tick; then the world's race is back.
// 0 when the game refuses the file.
int FuzzPlayRecording(const char* path, int titleDemo, int maxTicks, int drawEvery);

// The per-race reset the level set-up starts with, keeping the loaded track. A target then
// loads its file the way the level set-up does.
void FuzzBeginLevel();
// The track's files read again (geometry, terrain, route, character lighting) as the level
// set-up reads them.
void FuzzReloadTrack();
// The level set-up after the files (scenery baked first when geometryLoaded: the geometry was
// read again since the last race), then the race set-up and start, with the countdown cut
// short so that the racers move at once.
void FuzzStartRace(int geometryLoaded);
// Race ticks with the five computer racers; every drawEvery-th tick (0: none) also draws the
// race frame (no window: the drawing calls reach no OpenGL context and draw nothing, but
// the renderers read everything they would draw).
void FuzzRunTicks(int ticks, int drawEvery);

// Reads a music stream as the mixer plays it, with a seek back to the start (the loop) and
// a few seeks around, decoding at most capBytes of sound; then closes it. Null: nothing.
void FuzzPlayMusicStream(SDL_RWops* rw, size_t capBytes);

// Fields of a fixed layout: count fields of width bytes from offset on, step apart.
int FuzzFixedFields(FuzzField* out, int max, size_t size, size_t offset, int count, int width, int step,
                    int bigEndian);

// Data set helpers for seeds.
std::vector<uint8_t> FuzzReadFile(const std::string& path);
