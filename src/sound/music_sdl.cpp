// Music played as numbered CD tracks.
#include "sound/music_sdl.h"

#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "core/kelvax_globals.h"
#include "sound/music_rwops.h"
#include "sound/sound.h"
#include "core/util.h"
#include "persist/save.h"

// Indexed by g_trackId 1..5; SelectCDTrack adds an offset of 0 or 6 to the entry, so track id 2
// gives track 7, or 13 with the other offset.
const int g_cdTrackTable[6] = {0, 6, 7, 8, 9, 10};
const int g_cdTrackEmerald = 11;
int g_cdPlaybackState = 0;
int g_cdPlaybackTarget = 0;
int g_mciDeviceId = 0;

// Logical length of each track in milliseconds: the emulated disc moves on after it.
static const int s_trackDurationMs[23] = {
    0,      0,      43210,  6993,   10170,  55580,  305305, 283904,
    270474, 237737, 295113, 241929, 240949, 164269, 208959, 210448,
    202700, 210360, 238142, 3921,   6451,   5910,   5448657,
};

static Mix_Music* s_musicTrack = nullptr;
static int s_currentTrack = 0;
static int s_currentTrackIsFanfare = 0;
// The track the emulated disc is at: set by PlayCD and stepped on by GetLogicalCDTrack once that
// track's duration has elapsed.
static int s_logicalTrack = 0;
static unsigned s_trackStartMs = 0;
static int s_musicReady = 0;
static int s_musicDucked = 0;
static int s_musicLevel = 8;
static const char* s_loadedExt = "";

// These tracks are played with a count of 1 rather than looped, and PlayCD does not restart one
// that has finished.
static int IsFanfare(int track) {
    return track == 2 || track == 3 || track == 4 || track == 19 || track == 20 || track == 21;
}

// Ducking halves the full scale before the level scales it: level 8 gives 128, or 64 ducked; level
// 4 ducked gives 64 * 4 / 8 = 32.
int Music_AppliedVolume() {
    return (s_musicDucked ? 64 : 128) * s_musicLevel / 8;
}

static void ApplyVolume() {
    Mix_VolumeMusic(Music_AppliedVolume());
}

void Music_SetVolume(int level) {
    s_musicLevel = level < 0 ? 0 : (level > 8 ? 8 : level);
    ApplyVolume();
}

void Music_SetDucked(int on) {
    s_musicDucked = on ? 1 : 0;
    ApplyVolume();
}

// Halting first keeps the mixer thread off the stream while it is freed.
static void FreeMusic() {
    if (s_musicTrack) {
        Mix_HaltMusic();
        Mix_FreeMusic(s_musicTrack);
        s_musicTrack = nullptr;
    }
}

// Tracks found missing since the music device was opened (bit n: track n); opening it
// again looks for them again.
static unsigned s_missingTracks = 0;

// Opens no device: it marks the player ready for GetLogicalCDTrack and clears the missing set so
// every track is looked for again.
int OpenCDDevice() {
    DebugLog("OpenCDDevice (SDL_mixer mode)\n");
    s_missingTracks = 0;
    s_musicReady = 1;
    g_mciDeviceId = 1;
    return 1;
}

void InitCDPlayer() {
    OpenCDDevice();
}

void InitCD() {
    g_cdPlaybackState = 0;
    g_cdPlaybackTarget = 0;
}

void CloseCDDevice() {
    FreeMusic();
    s_missingTracks = 0;   // looked for again once the device is opened again
    s_currentTrack = 0;
    s_musicReady = 0;
    g_mciDeviceId = 0;
}

void StopCD() {
    FreeMusic();
    s_currentTrack = 0;
    s_currentTrackIsFanfare = 0;
    s_logicalTrack = 0;
    s_trackStartMs = 0;
    SFX_DuckStop();
}

static int CanOpen(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

// First loadable file of the track, in the fixed order of extensions.
static Mix_Music* LoadTrack(int n) {
    char path[64];
    SDL_RWops* rw;
    // Cleared so that the check at the end can tell whether any attempt left an error message.
    SDL_ClearError();
    snprintf(path, sizeof(path), "./MUSIC/track%d.son", n);
    if ((rw = MusicRW_OpenSon(path, 44100, 2, 16)) != nullptr) {
        s_loadedExt = "son";
        if (Mix_Music* m = Mix_LoadMUS_RW(rw, 1))
            return m;
    }
    snprintf(path, sizeof(path), "./MUSIC/track%d.adx", n);
    if ((rw = MusicRW_OpenAdx(path)) != nullptr) {
        s_loadedExt = "adx";
        if (Mix_Music* m = Mix_LoadMUS_RW(rw, 1))
            return m;
    }
    snprintf(path, sizeof(path), "./MUSIC/track%d.adp", n);
    if ((rw = MusicRW_OpenAdp(path, 44100, 2)) != nullptr) {
        s_loadedExt = "adp";
        if (Mix_Music* m = Mix_LoadMUS_RW(rw, 1))
            return m;
    }
    static const char* const kExt[] = {"ogg", "mp3", "flac", "wav"};
    for (const char* ext : kExt) {
        snprintf(path, sizeof(path), "./MUSIC/track%d.%s", n, ext);
        // Absent files are skipped, so Mix_GetError keeps the reason from a file that was found
        // but failed to load.
        if (!CanOpen(path))
            continue;
        s_loadedExt = ext;
        if (Mix_Music* m = Mix_LoadMUS(path))
            return m;
    }
    s_loadedExt = "";
    // No attempt set an error, so a reason is supplied for the log line in PlayCD.
    if (!*Mix_GetError())
        Mix_SetError("no such file");
    return nullptr;
}

void PlayCD(int track) {
    if (track < CD_TRACK_FIRST || track > CD_TRACK_LAST)
        return;
    if (!g_musicEnabled) {
        StopCD();
        return;
    }
    // For the same track: if it is still playing, only the timing restarts; if it has stopped, a
    // fanfare stays stopped and any other track is reloaded from the start.
    if (track != s_currentTrack) {
        FreeMusic();
    } else if (s_musicTrack) {
        if (Mix_PlayingMusic()) {
            s_logicalTrack = track;
            s_trackStartMs = Sound_NowMs();
            return;
        }
        if (s_currentTrackIsFanfare)
            return;   // a fanfare is not restarted
        FreeMusic();
    }
    // Cleared before loading so that a failed load leaves no current track, and the next call
    // takes the different-track path.
    s_currentTrack = 0;
    // The menus ask for their track every frame: a track that is not there is looked for
    // and reported once.
    unsigned bit = track >= 0 && track < 32 ? 1u << track : 0u;
    // Tracks 2..21 all fit the 32-bit set; a missing track is skipped until OpenCDDevice or
    // CloseCDDevice clears the set.
    if (s_missingTracks & bit)
        return;
    s_musicTrack = LoadTrack(track);
    if (!s_musicTrack) {
        s_missingTracks |= bit;
        DebugLog("PlayCD(%i) \xE2\x80\x94 no loadable MUSIC/track%d.* found: %s\n", track, track,
                 Mix_GetError());
        return;
    }
    ApplyVolume();
    int fanfare = IsFanfare(track);
    // A failed start is only logged; the track still counts as current, so later calls for it take
    // the same-track path.
    if (Mix_PlayMusic(s_musicTrack, fanfare ? 1 : -1) != 0)
        DebugLog("PlayCD(%i): %s\n", track, Mix_GetError());
    s_currentTrack = track;
    s_currentTrackIsFanfare = fanfare;
    s_logicalTrack = track;
    s_trackStartMs = Sound_NowMs();
}

void UpdateCDPlayback(int track) {
    if (g_musicEnabled)
        PlayCD(track);
}

int GetLogicalCDTrack() {
    if (!s_musicReady || s_logicalTrack == 0)
        return 0;
    // Elapsed time is not reset when the track steps on, so each call compares the same elapsed
    // time with the next track's length: after PlayCD(3), 7000 ms reports 4, and 4 is then
    // reported until 10170 ms. The track steps at most once per call and stops at 23.
    if (s_logicalTrack >= 1 && s_logicalTrack <= 22) {
        int elapsed = abs((int)(Sound_NowMs() - s_trackStartMs));
        if (elapsed > s_trackDurationMs[s_logicalTrack])
            s_logicalTrack++;
    }
    return s_logicalTrack;
}

const char* Music_LoadedExtension() {
    return s_musicTrack ? s_loadedExt : "";
}

int Music_CurrentTrack() {
    return s_currentTrack;
}

int Music_IsPlaying() {
    return s_musicTrack && Mix_PlayingMusic();
}

// Example: track id 3 gives base 8; with vocals off the offset is 6, giving 14, and in a replay
// with vocals off the offset flips to 0, giving 8.
void SelectCDTrack() {
    int base = 0;
    if (g_trackId >= 1 && g_trackId <= 5)
        base = g_cdTrackTable[g_trackId];
    // On this track, any human who chose CHAR_SUPER_PEXO switches the music to g_cdTrackEmerald.
    if (g_trackId == TRACK_GLIMAR_EMERALD) {
        // The human racers are the first records; their characters are the front end's choices.
        int humans = g_numHumans < 0 ? 0 : (g_numHumans > 4 ? 4 : g_numHumans);
        for (int i = 0; i < humans; i++)
            if (g_charSelection[i] == CHAR_SUPER_PEXO)
                base = g_cdTrackEmerald;
    }
    int offset = g_vocalsEnabled ? 0 : 6;
    if (g_demoMode == DEMO_REPLAY)
        offset = g_vocalsEnabled ? 6 : 0;
    // With no music number the target stays 0; a demo skips the jingle by going straight to state
    // 2.
    g_cdPlaybackTarget = base ? base + offset : 0;
    if (g_demoMode != DEMO_NONE)
        g_cdPlaybackState = 2;
}

// The states form a fall-through chain, so one frame can pass through several of them. State 0
// waits for countdown 157 and starts the jingle. State 1 waits until the disc leaves the jingle,
// or the fanfare after the race. State 2 starts the race music, or stops after the race. State 3
// sends back to 2 whenever the disc moves off the target, which re-times a track that is still
// playing.
void UpdateGameLogic() {
    int post = g_postRaceCameraMode != 0;
    if (g_cdPlaybackState == 0) {
        if (post || g_introCountdown != 157)
            return;
        PlayCD(CD_TRACK_JINGLE);
        g_cdPlaybackState = 1;
    }
    if (g_cdPlaybackState == 1) {
        if (GetLogicalCDTrack() != (post ? CD_TRACK_FANFARE : CD_TRACK_JINGLE))
            g_cdPlaybackState = 2;
        else
            return;
    }
    if (g_cdPlaybackState == 2) {
        if (post)
            StopCD();
        else
            PlayCD(g_cdPlaybackTarget);
        g_cdPlaybackState = 3;
    }
    if (g_cdPlaybackState == 3 && !post && GetLogicalCDTrack() != g_cdPlaybackTarget)
        g_cdPlaybackState = 2;
}
