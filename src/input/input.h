// Keyboard and controller mapping into 16-bit input words, and the key and controller map files.
#pragma once

#include <cstdint>

#define JOY_SLOT_RECORD_BYTES 282
#define JOY_EXT_WORDS 70
#define JOY_CONFIG_WORDS 80

// One controller slot's configuration: the device name it belongs to, the words of
// buttons 0..9 and the device's button count. Stored as 282 little-endian bytes.
struct JoystickSlotRecord {
    char name[260];
    int16_t words[10];
    int16_t buttonCount;
};

extern int32_t g_keyMappingData[20];
extern JoystickSlotRecord g_joystickSlots[4];
extern int16_t g_joystickSlotCfgExt[4][JOY_EXT_WORDS];
extern int16_t g_joystickConfigWords[JOY_CONFIG_WORDS];
extern char g_joystickNameBuf[JOY_SLOT_RECORD_BYTES];

// Start-up: the default keyboard maps for both players.
void InitKelvax_A();
// Reads "KEYS.BIN" over the key maps; a missing or short file keeps what is there.
void LoadKeyMappings();
// Writes the 20 key entries to "KEYS.BIN" (options screen), crash-safe; 1 when written.
int SaveKeyMappings();

// Controller configuration: defaults, "JOYSTICK.INF", and matching records to open devices.
void InitJoystickConfig();
void LoadJoystickConfig();
void SyncJoystickSlots();
// Start-up: defaults, the file, then the attached controllers.
void InitPadTypes();
// Shutdown: writes "JOYSTICK.INF" (1692 bytes), crash-safe; 1 when written.
int SavePadTypesImpl();
// The configured input word of a pad slot's button (0..79); 0 outside the tables.
int16_t InputPadButtonWord(int slot, int button);
// Sets the configured word of a pad slot's button (0..79); nothing outside the tables.
void InputSetPadButtonWord(int slot, int button, int16_t word);
// Nothing to release on SDL; kept as a shutdown step.
void CloseDirectInput();
