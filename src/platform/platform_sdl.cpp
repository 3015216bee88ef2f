// Platform layer over SDL2 and SDL_mixer.
#include "platform/platform.h"

#include <SDL_mixer.h>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>


// Set by platform_init and cleared by platform_shutdown; platform_gl_swap and
// platform_get_drawable_size check it for null, so both can be called before a window exists.
SDL_Window* g_sdlWindow = nullptr;
SDL_GLContext g_sdlGLContext = nullptr;

// gamepad_open writes each name at its slot index, cut to 259 characters so the terminator always
// fits.
char g_joystickDeviceNames[PLATFORM_MAX_PADS][260];
// gamepad_open stores each opened slot's button count here, so it writes at most the first four
// entries.
short g_joystickDeviceFlags[8];
// Each successful gamepad_open sets this to the new slot count.
int g_initFeatureC = 0;
// Eighty bytes per slot, 0x80 for a held button and 0 otherwise; platform_poll_gamepads clears the
// bytes of unused slots and of buttons past a slot's count.
unsigned char g_keyPressState[PLATFORM_MAX_PADS * PLATFORM_PAD_BUTTONS];

// Indexed by the translated key code; extended keys such as the arrows (200 to 208) and Delete
// (211) have codes above 127, so the table needs all 256 entries.
static unsigned char s_keystate[PLATFORM_KEYSTATE_SIZE];
// Reset by platform_init and returned by platform_poll_events; SDL_QUIT ends the process in
// HandleSDLEvent rather than setting it.
static int s_quitRequested = 0;
// Slots stay packed: entries 0 to s_padCount - 1 hold open devices and the rest are cleared with
// id -1.
static GamepadSlot s_pads[PLATFORM_MAX_PADS] = {
    {nullptr, nullptr, -1, 0}, {nullptr, nullptr, -1, 0},
    {nullptr, nullptr, -1, 0}, {nullptr, nullptr, -1, 0}};
static int s_padCount = 0;
// Filled on the first successful platform_base_path call and reused afterwards.
static char s_basePath[1024];
static int s_basePathCached = 0;

// SDL scancode -> DirectInput-style scan code; keys not listed are ignored.
struct KeyMapEntry {
    int scancode;
    unsigned char code;
};

static const KeyMapEntry s_keyMap[] = {
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_I, 23}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_RALT, 184},
};

int platform_translate_scancode(int scancode) {
    // Every mapped scancode lies between SDL_SCANCODE_A (4) and SDL_SCANCODE_RALT (230), so
    // anything outside that range is rejected before the linear search; F12 falls inside the range
    // but has no entry, so it returns 0.
    if (scancode < 4 || scancode > 230)
        return 0;
    for (const KeyMapEntry& e : s_keyMap)
        if (e.scancode == scancode)
            return e.code;
    return 0;
}

const unsigned char* platform_keystate() {
    return s_keystate;
}

int platform_init(int width, int height, int fullscreen, const char* title) {
    // Starts with no key held, so a key-up missed before start-up cannot leave a key stuck.
    memset(s_keystate, 0, sizeof(s_keystate));
    s_quitRequested = 0;

#ifdef M_TRIM_THRESHOLD
    // The software OpenGL renderer frees and takes back megabytes of heap every frame; handing
    // them to the kernel at each free made every frame fault its pages in again (several times
    // the drawing itself). Up to 32 MB of freed heap stays with the process instead.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
    // Hints are set before SDL_Init, which reads them while it starts; with signal handlers off,
    // SDL does not turn SIGINT or SIGTERM into SDL_QUIT.
    SDL_SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    SDL_SetHint("SDL_HINT_FORCE_RAISEWINDOW", "1");

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return -1;
    }
    // Keys reach the game only as key-down and key-up events, so SDL's text-input events are
    // switched off.
    SDL_StopTextInput();

    // Opens the mixer at 44100 Hz, signed 16-bit little-endian stereo, with 2048-sample chunks.
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) != 0) {
        fprintf(stderr, "Mix_OpenAudio failed: %s\n", Mix_GetError());
        return -1;
    }

    // GL attributes must be set before the window and context are created; the compatibility
    // profile keeps the fixed-function calls available.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Created at the desktop's size, the window fills the screen even where no window
        // manager resizes it; otherwise the drawable and the window disagree and only a
        // 640 x 480 corner of the picture shows.
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            width = desktop.w;
            height = desktop.h;
        }
    }
    g_sdlWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, flags);
    if (!g_sdlWindow) {
        fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return -1;
    }
    // Raising and focusing the window sends keyboard input to the game without a click.
    SDL_RaiseWindow(g_sdlWindow);
    SDL_SetWindowInputFocus(g_sdlWindow);
    SDL_ShowCursor(SDL_DISABLE);

    g_sdlGLContext = SDL_GL_CreateContext(g_sdlWindow);
    if (!g_sdlGLContext) {
        fprintf(stderr, "SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        return -1;
    }
    SDL_GL_MakeCurrent(g_sdlWindow, g_sdlGLContext);
    // A swap interval of 1 ties SDL_GL_SwapWindow to the display refresh where the driver allows
    // it.
    SDL_GL_SetSwapInterval(1);
    return 0;
}

// Pads are closed before the GL context and window, and SDL_Quit comes last because it shuts down
// the subsystems that the earlier calls still use.
void platform_shutdown() {
    for (int i = 0; i < PLATFORM_MAX_PADS; i++)
        gamepad_close(i);
    s_padCount = 0;
    if (g_sdlGLContext) {
        SDL_GL_DeleteContext(g_sdlGLContext);
        g_sdlGLContext = nullptr;
    }
    if (g_sdlWindow) {
        SDL_DestroyWindow(g_sdlWindow);
        g_sdlWindow = nullptr;
    }
    Mix_CloseAudio();
    SDL_Quit();
}

const char* platform_base_path() {
    if (s_basePathCached)
        return s_basePath;
    // A null result is not cached, so the next call asks SDL again; a longer path is cut to 1023
    // characters.
    char* p = SDL_GetBasePath();
    if (!p)
        return nullptr;
    snprintf(s_basePath, sizeof(s_basePath), "%s", p);
    SDL_free(p);
    s_basePathCached = 1;
    return s_basePath;
}

// Drains the whole queue, so key and pad state reflect every event up to this call.
void platform_pump_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        HandleSDLEvent(&ev);
}

int platform_poll_events(unsigned char* keystateOut, int keystateSize) {
    platform_pump_events();
    if (keystateOut && keystateSize > 0) {
        // Copies at most the 256-byte table, so a larger buffer keeps its bytes past that point.
        int n = keystateSize < PLATFORM_KEYSTATE_SIZE ? keystateSize : PLATFORM_KEYSTATE_SIZE;
        memcpy(keystateOut, s_keystate, static_cast<size_t>(n));
    }
    return s_quitRequested;
}

// Only forgets the handles; gamepad_close releases them first.
static void ClearSlot(GamepadSlot* s) {
    s->ctrl = nullptr;
    s->joy = nullptr;
    s->id = -1;
    s->nButtons = 0;
}

// SDL_JOYDEVICEREMOVED carries an instance id, not a device index, so the slot is found by id.
// Later slots move down one place: with three pads, removing slot 0 moves slots 1 and 2 to 0 and
// 1, the count drops to 2, and slot 2 is cleared. An id that was never opened, for example one
// refused while all four slots were full, matches nothing and is ignored.
static void RemovePad(SDL_JoystickID instance) {
    for (int i = 0; i < s_padCount; i++) {
        if (s_pads[i].id != instance)
            continue;
        gamepad_close(i);
        memset(&g_keyPressState[i * PLATFORM_PAD_BUTTONS], 0, PLATFORM_PAD_BUTTONS);
        for (int j = i; j + 1 < s_padCount; j++)
            s_pads[j] = s_pads[j + 1];
        s_padCount--;
        ClearSlot(&s_pads[s_padCount]);
        return;
    }
}

static int s_screenshotRequested = 0;
static int16_t (*s_padButtonMap)(int slot, int button) = nullptr;
static void (*s_padAdded)() = nullptr;

void platform_set_pad_added_hook(void (*hook)()) {
    s_padAdded = hook;
}

void platform_set_pad_button_map(int16_t (*map)(int slot, int button)) {
    s_padButtonMap = map;
}

// Read and clear, so one F12 press gives one screenshot however often the frame flip asks.
int platform_take_screenshot_request() {
    int r = s_screenshotRequested;
    s_screenshotRequested = 0;
    return r;
}

void HandleSDLEvent(const SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT:
        // Exits immediately, without platform_shutdown or any game-level cleanup.
        exit(0);
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat is ignored so holding F12 asks for one screenshot; F12 has no key map entry,
        // so it never shows in the key-state table.
        if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == SDL_SCANCODE_F12 && !event->key.repeat)
            s_screenshotRequested = 1;
        int code = platform_translate_scancode(event->key.keysym.scancode);
        if (code)
            s_keystate[code] = event->type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    }
    case SDL_JOYDEVICEADDED:
        // SDL_JOYDEVICEADDED carries a device index. SDL also sends this event for pads that were
        // already attached at start-up; gamepad_open refuses those as duplicates, so the hook runs
        // only when a new slot was filled.
        if (gamepad_open(event->jdevice.which))
            if (s_padAdded)
                s_padAdded();
        break;
    case SDL_JOYDEVICEREMOVED:
        RemovePad(event->jdevice.which);
        break;
    default:
        break;
    }
}

// Returns 0 without changing state when all slots are full, the index has no valid instance id, or
// the device is already open.
int gamepad_open(int deviceIndex) {
    if (s_padCount >= PLATFORM_MAX_PADS)
        return 0;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0)
        return 0;
    for (int i = 0; i < s_padCount; i++)
        if (s_pads[i].id == id)
            return 0;

    int slot = s_padCount;
    GamepadSlot* s = &s_pads[slot];
    const char* name = nullptr;
    const char* kind;
    // A device SDL can map is opened as a game controller. Its 23 logical buttons are SDL buttons
    // 0 to 14, the left and right triggers as 15 and 16, and SDL buttons 15 to 20 as 17 to 22 (see
    // PadButtonDown).
    if (SDL_IsGameController(deviceIndex) && (s->ctrl = SDL_GameControllerOpen(deviceIndex)) != nullptr) {
        s->joy = nullptr;
        s->nButtons = 23;
        name = SDL_GameControllerName(s->ctrl);
        kind = "mapped controller";
    } else {
        s->ctrl = nullptr;
        s->joy = SDL_JoystickOpen(deviceIndex);
        if (!s->joy)
            return 0;
        int nb = SDL_JoystickNumButtons(s->joy);
        if (nb < 0)
            nb = 0;
        // Capped at 80 so a device's buttons fit its slot's bytes in g_keyPressState.
        s->nButtons = nb > PLATFORM_PAD_BUTTONS ? PLATFORM_PAD_BUTTONS : nb;
        name = SDL_JoystickName(s->joy);
        kind = "raw joystick";
    }
    s->id = id;

    snprintf(g_joystickDeviceNames[slot], 259, "%s", name ? name : "Gamepad");
    g_joystickDeviceFlags[slot] = static_cast<short>(s->nButtons);
    // The slot counts as filled only after every step has succeeded, so a failed open leaves
    // s_padCount unchanged.
    s_padCount = slot + 1;
    g_initFeatureC = slot + 1;
    fprintf(stderr, "Gamepad slot %d: %s (%s, %d buttons)\n", slot, name ? name : "unnamed", kind,
            s->nButtons);
    return 1;
}

// Out-of-range slots are ignored; closing the controller also releases its joystick, so only one
// of the two handles is closed.
void gamepad_close(int slot) {
    if (slot < 0 || slot >= PLATFORM_MAX_PADS)
        return;
    GamepadSlot* s = &s_pads[slot];
    if (s->ctrl)
        SDL_GameControllerClose(s->ctrl);
    else if (s->joy)
        SDL_JoystickClose(s->joy);
    ClearSlot(s);
}

int platform_init_gamepads() {
    int n = SDL_NumJoysticks();
    // Stops once four slots are full, even if more devices are attached.
    for (int i = 0; i < n && s_padCount < PLATFORM_MAX_PADS; i++)
        gamepad_open(i);
    return s_padCount;
}

int platform_pad_count() {
    return s_padCount;
}

const GamepadSlot* platform_pad_slot(int slot) {
    if (slot < 0 || slot >= PLATFORM_MAX_PADS)
        return nullptr;
    return &s_pads[slot];
}

// b is the slot's logical button number, below nButtons: a raw joystick uses it as SDL's button
// index, while a controller treats 15 and 16 as triggers pressed past 8192 and maps 17 and up to
// SDL button b - 2.
static int PadButtonDown(const GamepadSlot* s, int b) {
    if (s->joy)
        return SDL_JoystickGetButton(s->joy, b) != 0;
    if (b <= 14)
        return SDL_GameControllerGetButton(s->ctrl, static_cast<SDL_GameControllerButton>(b)) != 0;
    if (b == 15)
        return SDL_GameControllerGetAxis(s->ctrl, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 8192;
    if (b == 16)
        return SDL_GameControllerGetAxis(s->ctrl, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 8192;
    return SDL_GameControllerGetButton(s->ctrl, static_cast<SDL_GameControllerButton>(b - 2)) != 0;
}

// Gives the same direction bits as the hat: left 0x4000, right 0x8000, up 0x1000 and down 0x2000,
// since SDL's y axis is negative upward. The dead zone is 19660, about 60% of full deflection: x =
// -25000, y = 0 gives 0x4000.
static int StickBits(int x, int y) {
    int w = 0;
    if (x < -19660)
        w |= 0x4000;
    if (x > 19660)
        w |= 0x8000;
    if (y < -19660)
        w |= 0x1000;
    if (y > 19660)
        w |= 0x2000;
    return w;
}

int platform_poll_gamepads(short* joySlotState, int maxSlots) {
    int n = s_padCount < maxSlots ? s_padCount : maxSlots;
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; i++) {
        const GamepadSlot* s = &s_pads[i];
        unsigned char* bytes = &g_keyPressState[i * PLATFORM_PAD_BUTTONS];
        if (!s->ctrl && !s->joy) {
            joySlotState[i] = 0;
            memset(bytes, 0, PLATFORM_PAD_BUTTONS);
            continue;
        }
        int word = 0;
        // Only raw joysticks read a hat; mapped controllers report the d-pad as buttons 11 to 14.
        if (s->joy && SDL_JoystickNumHats(s->joy) >= 1) {
            Uint8 hat = SDL_JoystickGetHat(s->joy, 0);
            if (hat & SDL_HAT_UP)
                word |= 0x1000;
            if (hat & SDL_HAT_RIGHT)
                word |= 0x8000;
            if (hat & SDL_HAT_DOWN)
                word |= 0x2000;
            if (hat & SDL_HAT_LEFT)
                word |= 0x4000;
        }
        if (s->ctrl) {
            word |= StickBits(SDL_GameControllerGetAxis(s->ctrl, SDL_CONTROLLER_AXIS_LEFTX),
                              SDL_GameControllerGetAxis(s->ctrl, SDL_CONTROLLER_AXIS_LEFTY));
        } else if (SDL_JoystickNumAxes(s->joy) >= 2) {
            word |= StickBits(SDL_JoystickGetAxis(s->joy, 0), SDL_JoystickGetAxis(s->joy, 1));
        }
        int nb = s->nButtons > PLATFORM_PAD_BUTTONS ? PLATFORM_PAD_BUTTONS : s->nButtons;
        for (int b = 0; b < nb; b++) {
            if (PadButtonDown(s, b)) {
                bytes[b] = 0x80;
                // The configured word is taken as 16 unsigned bits. Raw joysticks keep only the
                // low 12 bits, so their buttons cannot set the direction bits; a map result of
                // 0x1004 adds 0x0004.
                int cfg = s_padButtonMap ? static_cast<unsigned short>(s_padButtonMap(i, b)) : 0;
                if (s->joy)
                    cfg &= 0xFFF;
                word |= cfg;
            } else {
                bytes[b] = 0;
            }
        }
        for (int b = nb; b < PLATFORM_PAD_BUTTONS; b++)
            bytes[b] = 0;
        // Bit 0x8000 (right) makes the stored short negative.
        joySlotState[i] = static_cast<short>(word);
    }
    // Slots past the open pads read as 0 in both the words and the button bytes.
    for (int j = n; j < maxSlots; j++)
        joySlotState[j] = 0;
    for (int j = n; j < PLATFORM_MAX_PADS; j++)
        memset(&g_keyPressState[j * PLATFORM_PAD_BUTTONS], 0, PLATFORM_PAD_BUTTONS);
    return n;
}

unsigned platform_get_time_ms() {
    return SDL_GetTicks();
}

void platform_sleep_ms(int ms) {
    // Zero or negative waits return at once.
    if (ms > 0)
        SDL_Delay(static_cast<Uint32>(ms));
}

static void (*s_beforeSwapHook)() = nullptr;

void platform_set_before_swap_hook(void (*hook)()) {
    s_beforeSwapHook = hook;
}

static void (*s_afterSwapHook)() = nullptr;

void platform_set_after_swap_hook(void (*hook)()) {
    s_afterSwapHook = hook;
}

// Runs the before hook, the swap and then the after hook; without a window, only the hooks run.
void platform_gl_swap() {
    if (s_beforeSwapHook)
        s_beforeSwapHook();
    if (g_sdlWindow)
        SDL_GL_SwapWindow(g_sdlWindow);
    if (s_afterSwapHook)
        s_afterSwapHook();
}

void platform_get_drawable_size(int* w, int* h) {
    // Reports 640 x 480 while no window exists.
    int ww = 640, hh = 480;
    if (g_sdlWindow)
        SDL_GL_GetDrawableSize(g_sdlWindow, &ww, &hh);
    if (w)
        *w = ww;
    if (h)
        *h = hh;
}

int platform_audio_init() {
    return 0;
}

void platform_audio_shutdown() {
    // the mixer closes the audio device in the sound shutdown
}

int platform_net_init() {
    return 0;
}

void platform_net_shutdown() {
    // POSIX sockets need no library shut-down
}

// Fixed answers: no modem and region 0.
int platform_net_is_modem() {
    return 0;
}

int platform_get_region() {
    return 0;
}
