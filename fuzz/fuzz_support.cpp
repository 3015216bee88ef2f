// The fuzz targets' world: a data set loaded once as the game starts a race, a private copy
// of the data set for the files an input replaces, and the libFuzzer entry points.
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "datagen.h"
#include "input/input_words.h"
#include "level/track_init.h"
#include "level/track_per_level.h"
#include "render/gl/r_gl_backend.h"
#include "render/render_scene.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "track/track_load.h"

namespace {

std::string s_dataDir;       // the data set (read only)
std::string s_overlayDir;    // the private copy: symbolic links to the data set's files
std::string s_generatedDir;  // a data set generated for this process, removed at exit
int s_startDirFd = -1;
bool s_worldReady = false;
int s_loadedTrack = 0;       // the track whose files the world holds
std::vector<std::string> s_putFiles;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void RemoveTree(const std::string& dir) {
    if (!dir.empty())
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RemoveOwnDirs() {
    RemoveTree(s_overlayDir);
    RemoveTree(s_generatedDir);
}

[[noreturn]] void Fail(const char* what, const std::string& path) {
    fprintf(stderr, "fuzz_%s: %s %s: %s\n", g_fuzzTarget.name, what, path.c_str(), strerror(errno));
    abort();
}

std::string TmpRoot() {
    const char* tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Directories of processes that are gone (a crash or libFuzzer's own exits skip the
// clean-up at exit): "kelvax-fuzz-TAG.PID.XXXXXX" whose PID no longer runs.
void RemoveStaleDirs() {
    DIR* d = opendir(TmpRoot().c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (strncmp(name, "kelvax-fuzz-", 12) != 0)
            continue;
        const char* dot = strchr(name, '.');
        long pid = dot ? strtol(dot + 1, nullptr, 10) : 0;
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            RemoveTree(TmpRoot() + "/" + name);
    }
    closedir(d);
}

std::string TempDir(const char* tag) {
    std::string pattern =
        TmpRoot() + "/kelvax-fuzz-" + tag + "." + std::to_string(static_cast<long>(getpid())) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        Fail("cannot make", pattern);
    return buf.data();
}

// The data set the world is loaded from: KELVAX_FUZZ_DATA, or one generated now.
const std::string& DataDir() {
    if (!s_dataDir.empty())
        return s_dataDir;
    const char* env = getenv("KELVAX_FUZZ_DATA");
    if (env && *env) {
        s_dataDir = env;
    } else {
        s_generatedDir = TempDir("data");
        atexit(RemoveOwnDirs);
        fprintf(stderr, "fuzz_%s: KELVAX_FUZZ_DATA is not set; generating a data set in %s\n", g_fuzzTarget.name,
                s_generatedDir.c_str());
        if (!Gen_WriteDataSet(s_generatedDir))
            Fail("cannot generate a data set in", s_generatedDir);
        s_dataDir = s_generatedDir;
    }
    if (s_dataDir[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)))
            Fail("cannot read the working directory for", s_dataDir);
        s_dataDir = std::string(cwd) + "/" + s_dataDir;
    }
    while (s_dataDir.size() > 1 && s_dataDir.back() == '/')
        s_dataDir.pop_back();
    return s_dataDir;
}

int MirrorEntry(const char* path, const struct stat* st, int type, struct FTW*) {
    std::string rel = path + DataDir().size();
    std::string dst = s_overlayDir + rel;
    if (type == FTW_D) {
        if (!rel.empty() && mkdir(dst.c_str(), 0755) != 0 && errno != EEXIST)
            Fail("cannot make", dst);
    } else if (S_ISREG(st->st_mode) && symlink(path, dst.c_str()) != 0) {
        Fail("cannot link", dst);
    }
    return 0;
}

// Loads the world once: the game's start-up without a window and a grand prix on ISLAND with
// five computer racers, as the headless runner starts one.
void EnterWorld() {
    if (s_startDirFd < 0) {
        s_startDirFd = open(".", O_RDONLY | O_DIRECTORY);
        if (s_startDirFd < 0)
            Fail("cannot open", ".");
    }
    if (!s_worldReady) {
        RemoveStaleDirs();
        const std::string& data = DataDir();
        s_overlayDir = TempDir(g_fuzzTarget.name);
        atexit(RemoveOwnDirs);
        if (nftw(data.c_str(), MirrorEntry, 16, FTW_PHYS) != 0)
            Fail("cannot copy", data);
        if (chdir(s_overlayDir.c_str()) != 0)
            Fail("cannot enter", s_overlayDir);
        g_debugLogQuiet = !getenv("KELVAX_FUZZ_VERBOSE");
        StartUpWithoutWindow();
        FuzzQuickRace();
        RaceSetup();
        s_loadedTrack = g_trackId;
        RaceStart();
        s_worldReady = true;
        return;
    }
    if (chdir(s_overlayDir.c_str()) != 0)
        Fail("cannot enter", s_overlayDir);
}

// The files this input replaced go back to the data set's.
void LeaveWorld() {
    for (const std::string& path : s_putFiles) {
        unlink(path.c_str());
        std::string original = DataDir() + "/" + path;
        if (access(original.c_str(), F_OK) == 0 && symlink(original.c_str(), path.c_str()) != 0)
            Fail("cannot link", path);
    }
    s_putFiles.clear();
    if (fchdir(s_startDirFd) != 0)
        Fail("cannot go back to", "the start directory");
}

void WriteSeed(FuzzSeedSink* sink, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = sink->outDir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        Fail("cannot write", path);
    fclose(f);
}

// The path relative to the data set, without a leading "./".
std::string Relative(const char* path) {
    return strncmp(path, "./", 2) == 0 ? path + 2 : path;
}

}  // namespace

std::vector<uint8_t> FuzzReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    ReadFileCapped(path.c_str(), bytes, SIZE_MAX - 1);
    return bytes;
}

void FuzzSeedBytes(FuzzSeedSink* sink, const std::string& name, const std::vector<uint8_t>& bytes) {
    sink->emit(sink, name, bytes);
    sink->count++;
}

void FuzzSeedFiles(FuzzSeedSink* sink, const char* pattern, const uint8_t* prefix, size_t prefixLen, size_t cut) {
    std::string full = sink->dataDir + "/" + pattern;
    glob_t g;
    if (glob(full.c_str(), 0, nullptr, &g) != 0)
        return;
    for (size_t i = 0; i < g.gl_pathc; i++) {
        std::string rel = g.gl_pathv[i] + sink->dataDir.size() + 1;
        std::string name = "seed";
        for (size_t k = 0; k < prefixLen; k++)
            name += "-" + std::to_string(prefix[k]);
        name += "-" + rel;
        for (char& c : name)
            if (c == '/')
                c = '_';
        std::vector<uint8_t> bytes(prefix, prefix + prefixLen);
        std::vector<uint8_t> file = FuzzReadFile(g.gl_pathv[i]);
        if (cut && file.size() > cut) {
            file.resize(cut);
            name += "-cut";
        }
        bytes.insert(bytes.end(), file.begin(), file.end());
        FuzzSeedBytes(sink, name, bytes);
    }
    globfree(&g);
}

void FuzzPutFile(const char* path, const uint8_t* data, size_t size) {
    std::string rel = Relative(path);
    unlink(rel.c_str());
    FILE* f = fopen(rel.c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size))
        Fail("cannot write", rel);
    fclose(f);
    s_putFiles.push_back(rel);
}

void FuzzScratchFile(const char* path) {
    s_putFiles.push_back(Relative(path));
}

void FuzzQuickRace() {
    QuickRaceAssign(TRACK_BALMIR_ISLAND, CHAR_PEXO, 1);
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
}

int FuzzPlayRecording(const char* path, int titleDemo, int maxTicks, int drawEvery) {
    if (!ReplaySetup(path, titleDemo)) {
        FuzzQuickRace();
        return 0;
    }
    if (g_trackId == s_loadedTrack) {
        FuzzBeginLevel();
        ApplyViewportGeometry();
        FuzzStartRace(0);
    } else {
        RaceSetup();
        s_loadedTrack = g_trackId;
        RaceStart();
        g_introCountdown = 0;
    }
    for (int t = 1; t <= maxTicks && !ReplayPlaybackOver(); t++) {
        UpdatePerPlayerInput();
        RunRaceTick(g_perPlayerInput, drawEvery > 0 && t % drawEvery == 0);
    }
    ReplayFinish();
    FuzzQuickRace();
    return 1;
}

void FuzzBeginLevel() {
    int objects = g_totalObjects, rings = g_ringCount;
    ResetInputRecording();
    InitTrackCommon();
    // The reset clears these for the geometry load that follows it in the game.
    g_totalObjects = objects;
    g_ringCount = rings;
}

void FuzzReloadTrack() {
    LoadTrackData();
}

void FuzzStartRace(int geometryLoaded) {
    // Scenery is baked into world space once per load of the geometry.
    if (geometryLoaded)
        InitTrackObjectModes();
    InitLevelAfterFiles();
    RaceSetupAfterLevel();
    RaceStart();
    g_introCountdown = 0;
}

void FuzzRunTicks(int ticks, int drawEvery) {
    static const uint16_t kNoKeys[4] = {0, 0, 0, 0};
    R_ResetStateStats();
    for (int t = 1; t <= ticks; t++)
        RunRaceTick(kNoKeys, drawEvery > 0 && t % drawEvery == 0);
    if (g_debugLogQuiet)
        return;
    R_StateStats stats;
    R_GetStateStats(&stats);
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        DebugLog("fuzz: racer %d at %d %d %d after %d ticks, %u fans drawn\n", i, g_playerBase[i].posX >> 12,
                 g_playerBase[i].posY >> 12, g_playerBase[i].posZ >> 12, ticks, stats.fans);
}

void FuzzPlayMusicStream(SDL_RWops* rw, size_t capBytes) {
    if (!rw)
        return;
    static uint8_t buf[8192];
    const Sint64 header = 44;
    Sint64 total = SDL_RWsize(rw);
    Sint64 cap = header + static_cast<Sint64>(capBytes);
    auto readTo = [&](Sint64 until) {
        while (SDL_RWtell(rw) < until) {
            size_t want = sizeof(buf);
            if (static_cast<Sint64>(want) > until - SDL_RWtell(rw))
                want = static_cast<size_t>(until - SDL_RWtell(rw));
            if (SDL_RWread(rw, buf, 1, want) == 0)
                break;
        }
    };
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    readTo(cap / 2);
    // The loop: back to the first sample, as the mixer does at the end of the music.
    SDL_RWseek(rw, header, RW_SEEK_SET);
    readTo(header + 4096);
    SDL_RWseek(rw, cap / 4, RW_SEEK_SET);
    readTo(cap / 4 + 3);
    SDL_RWseek(rw, -3, RW_SEEK_CUR);
    readTo(cap / 2);
    // Past the end and odd seeks read nothing more than is there.
    SDL_RWseek(rw, 0, RW_SEEK_END);
    SDL_RWread(rw, buf, 1, sizeof(buf));
    SDL_RWseek(rw, total + 100, RW_SEEK_SET);
    SDL_RWread(rw, buf, 2, 7);
    SDL_RWseek(rw, -1000, RW_SEEK_SET);
    SDL_RWread(rw, buf, 1, 50);
    SDL_RWclose(rw);
}

int FuzzFixedFields(FuzzField* out, int max, size_t size, size_t offset, int count, int width, int step,
                    int bigEndian) {
    int n = 0;
    for (int i = 0; i < count && n < max; i++) {
        size_t at = offset + static_cast<size_t>(i) * step;
        if (at + width > size)
            break;
        out[n++] = {at, width, bigEndian};
    }
    return n;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // KELVAX_FUZZ_WRITE_SEEDS=DIR: the target's seeds from the data set into DIR, its longest
    // useful input on standard output, and nothing else.
    const char* out = getenv("KELVAX_FUZZ_WRITE_SEEDS");
    if (out && *out) {
        FuzzSeedSink sink = {WriteSeed, DataDir(), out, 0};
        mkdir(out, 0755);
        g_fuzzTarget.seeds(&sink);
        printf("seeds %d\nmax_len %zu\n", sink.count, g_fuzzTarget.maxLen);
        fflush(stdout);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterWorld();
    FuzzOneInput(data, size);
    LeaveWorld();
    return 0;
}
