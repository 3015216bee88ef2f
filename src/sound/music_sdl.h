// Music played as numbered CD tracks: track numbers map to files in "./MUSIC/", the
// disc's advance from track to track is emulated by fixed durations, and a small state
// machine picks what plays during a race.
#pragma once

#define CD_TRACK_FIRST 2
#define CD_TRACK_LAST 21
#define CD_TRACK_JINGLE 3
#define CD_TRACK_FANFARE 4

// Music number of each track id (0 none) and the Emerald version with CHAR_SUPER_PEXO.
extern const int g_cdTrackTable[6];
extern const int g_cdTrackEmerald;
// Race music state 0..3 and the race track's music number.
extern int g_cdPlaybackState;
extern int g_cdPlaybackTarget;
// Mirrors the player's readiness for the rest of the game.
extern int g_mciDeviceId;

// Start-up: open the music player.
void InitCDPlayer();
// Main flow: music state at the start of the attract cycle.
void InitCD();
// Stops the music.
void StopCD();
// Shutdown: close the music player.
void CloseCDDevice();
// Opens the player (1).
int OpenCDDevice();

// Plays track n (2..21): fanfares once, the rest looped; a fanfare that has finished is not
// restarted, a track still playing only has its timing restarted.
void PlayCD(int track);
// PlayCD when the music option is on, else nothing. Screens call this.
void UpdateCDPlayback(int track);
// The track the emulated disc is at (0 when not ready or nothing played).
int GetLogicalCDTrack();
// Music level 0..8 (settings, options screen) and the half-volume ducking.
void Music_SetVolume(int level);
void Music_SetDucked(int on);
// Applied mixer music volume 0..128.
int Music_AppliedVolume();
// Track currently loaded (0 none), and whether it is playing.
int Music_CurrentTrack();
int Music_IsPlaying();
// Extension of the file the loaded track came from ("" when none), for diagnostics.
const char* Music_LoadedExtension();

// Race set-up: chooses the race track's music.
void SelectCDTrack();
// Every race frame: jingle, race music, its re-timing, and the post-race stop.
void UpdateGameLogic();
