// Fuzz target: the key map file KEYS.BIN and the controller file JOYSTICK.INF, read over the
// defaults as the game's start-up reads them, then the keyboard words with every key held,
// the controller words of every slot and button, and both files written back.
//
// Input: byte 0 the file (even: KEYS.BIN, odd: JOYSTICK.INF), then the file.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/kelvax_globals.h"
#include "input/input.h"
#include "input/input_words.h"

namespace {

int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        return FuzzFixedFields(out, max, size, 1, 20, 4, 4, 0);
    // Each slot's button count, then the magic.
    int n = FuzzFixedFields(out, max, size, 1 + 280, 4, 2, JOY_SLOT_RECORD_BYTES, 0);
    return n + FuzzFixedFields(out + n, max - n, size, 1 + 4 * JOY_SLOT_RECORD_BYTES, 1, 4, 4, 0);
}

// The files the game writes for its defaults (read back before they are emitted: running a
// seed moves the working directory).
void Seeds(FuzzSeedSink* sink) {
    static const char* const kFiles[2] = {"KEYS.BIN", "JOYSTICK.INF"};
    std::vector<uint8_t> files[2];
    std::string pattern = "/tmp/kelvax-fuzz-seeds." + std::to_string(static_cast<long>(getpid())) + ".XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    int back = open(".", O_RDONLY | O_DIRECTORY);
    if (back >= 0 && mkdtemp(dir.data()) && chdir(dir.data()) == 0) {
        InitKelvax_A();
        SaveKeyMappings();
        InitJoystickConfig();
        SavePadTypesImpl();
        for (int k = 0; k < 2; k++) {
            files[k] = FuzzReadFile(kFiles[k]);
            unlink(kFiles[k]);
        }
        if (fchdir(back) == 0)
            rmdir(dir.data());
    }
    if (back >= 0)
        close(back);
    for (int k = 0; k < 2; k++) {
        std::vector<uint8_t> bytes(1, static_cast<uint8_t>(k));
        bytes.insert(bytes.end(), files[k].begin(), files[k].end());
        FuzzSeedBytes(sink, std::string("seed-") + kFiles[k], bytes);
    }
}

const int kStores[] = {20, 80, 256, JOY_SLOT_RECORD_BYTES, JOY_CONFIG_WORDS, 1692, 0};

}  // namespace

KELVAX_FUZZ_TARGET(input, Seeds, Fields, kStores, 8192);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    FuzzPutFile(data[0] % 2 ? "JOYSTICK.INF" : "KEYS.BIN", data + 1, size - 1);
    InitKelvax_A();
    LoadKeyMappings();
    InitJoystickConfig();
    LoadJoystickConfig();
    SyncJoystickSlots();

    int ready = g_diDeviceReady;
    g_diDeviceReady = 1;
    memset(g_diKeyboardState, 0x80, sizeof(g_diKeyboardState));
    PollAllInputDevices();
    memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
    PollAllInputDevices();
    g_diDeviceReady = ready;
    for (int slot = -1; slot <= 4; slot++)
        for (int button = -1; button <= JOY_CONFIG_WORDS; button++)
            InputPadButtonWord(slot, button);

    // Written back as the options screen and the shutdown write them (into the private data
    // set, and gone after this input).
    FuzzPutFile("KEYS.BIN", nullptr, 0);
    FuzzPutFile("JOYSTICK.INF", nullptr, 0);
    SaveKeyMappings();
    SavePadTypesImpl();
    return 0;
}
