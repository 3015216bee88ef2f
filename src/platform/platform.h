// The thin layer between the game and SDL: window, GL context, audio device, key-state
// table, controller slots, time and buffer swap.
#pragma once

#include <SDL.h>

#define PLATFORM_MAX_PADS 4
#define PLATFORM_PAD_BUTTONS 80
#define PLATFORM_KEYSTATE_SIZE 256

struct GamepadSlot {
    SDL_GameController* ctrl;   // mapped controller, or NULL
    SDL_Joystick* joy;          // raw joystick, or NULL
    SDL_JoystickID id;          // -1 when the slot is empty
    int nButtons;
};

extern SDL_Window* g_sdlWindow;
extern SDL_GLContext g_sdlGLContext;

// Written here, read by the input mapping.
extern char g_joystickDeviceNames[PLATFORM_MAX_PADS][260];
extern short g_joystickDeviceFlags[8];
extern int g_initFeatureC;
extern unsigned char g_keyPressState[PLATFORM_MAX_PADS * PLATFORM_PAD_BUTTONS];

// Start-up: SDL, audio device, window and GL context. 0 on success, -1 after printing why.
int platform_init(int width, int height, int fullscreen, const char* title);
// Tears everything down; the game leaves this to process exit.
void platform_shutdown();
// Directory of the executable (cached), or NULL when SDL cannot tell.
const char* platform_base_path();

// Every screen loop, the race loop and the frame-cap wait pump events through here.
void platform_pump_events();
// Pumps, then copies the key-state table; returns the quit flag (always 0).
int platform_poll_events(unsigned char* keystateOut, int keystateSize);
// One SDL event: keys into the key-state table, pads added and removed, quit ends the process.
void HandleSDLEvent(const SDL_Event* event);
// Key-state code of an SDL scancode (0 for keys the game ignores).
int platform_translate_scancode(int scancode);
// The live key-state table (0x80 held, 0 not).
const unsigned char* platform_keystate();

// Controller slots: open a device into the next slot (1 filled, 0 refused), close a slot.
int gamepad_open(int deviceIndex);
void gamepad_close(int slot);
// Opens the attached devices at start-up; returns the used slot count.
int platform_init_gamepads();
// Builds each slot's 16-bit word from sticks, hats and configured buttons; returns the count.
int platform_poll_gamepads(short* joySlotState, int maxSlots);
// The input layer's configured word of a pad slot's button (0..79), registered when the
// controller configuration is set up; without it, buttons add nothing to the pad words.
void platform_set_pad_button_map(int16_t (*map)(int slot, int button));
// Called after a controller plugged in during the run took a slot (the input layer
// brings its slot records up to date).
void platform_set_pad_added_hook(void (*hook)());
// F12 was pressed since the last call: the frame flip saves a screenshot.
int platform_take_screenshot_request();
// Slot access for the input mapping and the tests.
int platform_pad_count();
const GamepadSlot* platform_pad_slot(int slot);

unsigned platform_get_time_ms();
void platform_sleep_ms(int ms);
void platform_gl_swap();
// Called just before every swap: the render backend draws what it has gathered.
void platform_set_before_swap_hook(void (*hook)());
// Called just after every swap: the start-up measurement (--quit-at) notes shown frames.
void platform_set_after_swap_hook(void (*hook)());
void platform_get_drawable_size(int* w, int* h);

// Fixed answers kept for callers written against other platforms.
int platform_audio_init();
void platform_audio_shutdown();
int platform_net_init();
void platform_net_shutdown();
int platform_net_is_modem();
int platform_get_region();
