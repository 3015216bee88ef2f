// Input words: the keyboard maps and controller slots turned into one 16-bit word per
// human racer and one combined word for menus; pause handling; recording and playback
// of racer input for ghosts, replays and demos.
#pragma once

#include <cstdint>

#include "persist/ghost.h"

// Input word bits (keyboard, controllers, recordings and network share the layout).
#define INPUT_RIGHT 0x8000
#define INPUT_LEFT 0x4000
#define INPUT_DOWN 0x2000
#define INPUT_UP 0x1000
#define INPUT_START 0x0800
#define INPUT_KEY5 0x0400
#define INPUT_KEY6 0x0100
#define INPUT_KEY8 0x0080
#define INPUT_KEY9 0x0040
#define INPUT_KEY7 0x0008
// Bits a local racer's network word always carries.
#define INPUT_NET_LOCAL 0x0006
// Bits that stay usable while the start countdown runs.
#define INPUT_COUNTDOWN_MASK 0x3957
// A recording ends with a word with every bit set (no recorded word has the start bit).
#define INPUT_END_MARK RECORD_END_MARK

#define KEYSTATE_TABLE_SIZE 256

extern unsigned char g_diKeyboardState[KEYSTATE_TABLE_SIZE];
extern uint16_t g_p1ButtonState;
extern uint16_t g_p2ButtonState;
extern uint16_t g_joySlotState[5];
extern uint16_t g_combinedInputState;
extern int g_inputBits;
extern uint16_t g_perPlayerInput[4];
// Input source of each human racer in multiplayer (one of the words above, or NULL).
extern const uint16_t* g_p1JoystickPtr;
extern const uint16_t* g_p2JoystickPtr;
extern const uint16_t* g_p3JoystickPtr;
extern const uint16_t* g_p4JoystickPtr;

// The recording buffer (g_taGhostSource and its indices) is declared with the files that
// store it, in persist/ghost.h.

// A quick race driven from a file or by the autopilot: given racer 0's word of this tick (the
// devices', after the countdown mask), returns the word racer 0 uses instead. Called by
// UpdatePerPlayerInput outside demos, before the word is recorded; null: the devices' word.
extern uint16_t (*g_racer0WordHook)(uint16_t word);

// A network race driven from a file or by the autopilot: given this machine's racer word
// of this tick (the devices', mirrored), returns the word it uses instead (before the
// countdown rules). Null: the devices' word.
extern uint16_t (*g_netLocalWordHook)(uint16_t word);

// Every screen frame and the race frame: key table, devices, the combined word.
void ReadInput();
// Keyboard words from the key maps, then the controller words.
void PollAllInputDevices();
// Network race: this machine's racer word (mirrored, countdown rules, 0x0006 set).
uint16_t ReadLocalInput();
// Race frame of a local race (and the character screen): pause, racer words, playback
// of demos and the ghost, recording.
void UpdatePerPlayerInput();
// Left/right and the two lean keys exchanged when exactly one of a pair is set.
uint16_t MirrorInputLR(uint16_t word);
// 1 when key-state code is held; 0 for codes outside the table.
int InputKeyDown(int code);
// The input bits key-map entry k (0-9) of either player sets; 0 outside the map.
uint16_t InputKeyEntryBits(int k);

// Level set-up, and before a replay or a retried time attack: both indices back to 0.
void ResetInputRecording();
// Race set-up outside demos and replays: the recording capacity per viewport.
void SetRecordingCapacity(int viewports);
// After a recorded race: the end mark just after channel 0's last tick, when the channel
// has room for it (a full channel ends at its capacity).
void WriteRecordingEndMark();
// Recorded word of channel ch at tick t, or 0 outside the buffer.
uint16_t RecordedWord(int ch, int t);

// A file of input words: one little-endian 16-bit word per tick, racer 0's words of a race
// recorded by the game and played back by the game or the headless runner.
struct InputWordFile {
    uint16_t* words;   // room for cap words; the first count came from the file
    long count;
};
// Reads at most cap whole words (an odd last byte is not a word). 0 when the file cannot be
// opened or read (errno tells why) or there is no memory; words is freed with free() whatever
// the result.
int LoadInputWordFile(const char* path, long cap, InputWordFile* out);
// The word of a tick; 0 once the file has run out.
uint16_t InputFileWord(const InputWordFile* in, long tick);
