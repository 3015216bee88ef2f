// Helpers shared by the tests: temporary directories, running programs, reading files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir(const char* tag);
// Removes a directory tree.
void RemoveTree(const std::string& path);

struct ProcResult {
    int status;         // exit status, or 128 + signal
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a program with the given arguments in cwd (empty: the current one) and waits.
// With timeoutMs > 0 the program is stopped with SIGTERM when it runs longer
// (status 128 + 15 then tells it was still running).
// With stopAfter set, the program is stopped one second after its standard error first
// holds that text (or at the timeout).
ProcResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                      int timeoutMs = 0, const char* stopAfter = nullptr);

// A data set written once per build by the generator and shared by every test program
// (written under a lock, so tests running side by side wait for one writer). Read-only:
// tests that change files copy what they need.
const std::string& GeneratedDataDir();
// A copy of that data set, made once per test program and removed at its exit, for runs of
// the game, which writes its settings file into its data directory.
const std::string& GameDataCopy();

// A data directory a test may write into: every top-level entry of the shared data set is
// linked in, except the directories the game writes (GHOST, DEMOS, SAVE), which start empty.
std::string MakeWritableDataDir(const char* tag);

// Whole file, or empty with *ok = false.
std::vector<uint8_t> ReadWholeFile(const std::string& path, bool* ok = nullptr);
bool FileExists(const std::string& path);
bool WriteWholeFile(const std::string& path, const void* data, size_t len);
// Every regular file under root, as paths relative to root, sorted.
std::vector<std::string> ListFiles(const std::string& root);

// SDL's audio and the mixer opened at the game's format (44.1 kHz, 16-bit stereo, 2048-frame
// chunks) on the driver SDL_AUDIODRIVER names; "" when open, otherwise what failed.
std::string OpenGameMixer();
// Closes what OpenGameMixer opened.
void CloseGameMixer();

// Changes the working directory for the life of the object.
struct ScopedChdir {
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    std::string saved;
};

// A fresh temporary directory that is the working directory for the life of the object,
// then removed.
struct ScopedTempWorkDir {
    explicit ScopedTempWorkDir(const char* tag);
    ~ScopedTempWorkDir();
    std::string dir;
    std::string saved;
};
