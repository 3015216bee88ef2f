// Key maps and controller configuration, with their files.
#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "persist/atomic_file.h"
#include "platform/platform.h"
#include "core/util.h"

int32_t g_keyMappingData[20];
JoystickSlotRecord g_joystickSlots[4];
int16_t g_joystickSlotCfgExt[4][JOY_EXT_WORDS];
int16_t g_joystickConfigWords[JOY_CONFIG_WORDS];
char g_joystickNameBuf[JOY_SLOT_RECORD_BYTES];

static_assert(sizeof(JoystickSlotRecord) == JOY_SLOT_RECORD_BYTES, "slot record is 282 bytes");

// Four slot records, the magic and the extension words of every slot.
#define JOY_FILE_BYTES (4 * JOY_SLOT_RECORD_BYTES + 4 + 4 * JOY_EXT_WORDS * 2)

static const char* const kJoystickMagic = "KVX1";

void InitKelvax_A() {
    static const int32_t defaults[20] = {
        0x1C, 0xCB, 0xCD, 0xC8, 0xD0, 0x39, 0x1E, 0x2C, 0x2D, 0x02,
        0x19, 0x24, 0x26, 0x17, 0x25, 0x18, 0x16, 0x31, 0x32, 0x03,
    };
    memcpy(g_keyMappingData, defaults, sizeof(defaults));
    DebugLog("InitKelvax_A\n");
}

/*
 * "KEYS.BIN": up to 20 little-endian int32 key-state indices, player 1's ten keys then
 * player 2's. A short file replaces only the whole entries it holds; an entry outside the
 * 256-entry key-state table keeps the key it had.
 */
void LoadKeyMappings() {
    const char* name = "KEYS.BIN";
    std::vector<uint8_t> bytes;
    // No file is the first start: the defaults stay, nothing to say.
    if (!ReadFileCapped(name, bytes, sizeof(g_keyMappingData)))
        return;
    ByteReader r;
    BR_Init(&r, bytes.data(), bytes.size());
    int outside = 0, firstOutside = -1;
    for (int i = 0; i < 20; i++) {
        uint32_t v = BR_U32LE(&r);
        if (r.error)
            break;
        if (v >= 256) {
            if (outside++ == 0)
                firstOutside = i;
            continue;
        }
        g_keyMappingData[i] = static_cast<int32_t>(v);
    }
    if (bytes.size() > sizeof(g_keyMappingData))
        LogBadFile(name, "longer than %d bytes; the rest is ignored", static_cast<int>(sizeof(g_keyMappingData)));
    else if (bytes.size() < sizeof(g_keyMappingData))
        LogBadFile(name, "%d bytes, short of %d; the keys it lacks keep their maps", static_cast<int>(bytes.size()),
                   static_cast<int>(sizeof(g_keyMappingData)));
    else if (outside)
        LogBadFile(name, "%d keys (the first is key %d) have codes outside the key table; they keep their maps",
                   outside, firstOutside);
}

int SaveKeyMappings() {
    uint8_t buf[80];
    for (int i = 0; i < 20; i++) {
        uint32_t v = static_cast<uint32_t>(g_keyMappingData[i]);
        buf[i * 4] = v & 0xFF;
        buf[i * 4 + 1] = (v >> 8) & 0xFF;
        buf[i * 4 + 2] = (v >> 16) & 0xFF;
        buf[i * 4 + 3] = (v >> 24) & 0xFF;
    }
    return WriteFileAtomic("KEYS.BIN", buf, sizeof(buf));
}

void InitJoystickConfig() {
    platform_set_pad_button_map(InputPadButtonWord);
    platform_set_pad_added_hook(SyncJoystickSlots);
    memset(g_joystickConfigWords, 0, sizeof(g_joystickConfigWords));
    static const struct { int button; int16_t word; } defaults[] = {
        {0, 0x0400}, {1, 0x0100}, {2, 0x0100}, {3, 0x0040}, {6, 0x0800}, {9, 0x0008},
        {10, 0x0080}, {11, 0x1000}, {12, 0x2000}, {13, 0x4000}, {14, static_cast<int16_t>(0x8000)},
        {15, 0x0008}, {16, 0x0080},
    };
    for (const auto& d : defaults)
        g_joystickConfigWords[d.button] = d.word;
    memset(g_joystickNameBuf, 0, sizeof(g_joystickNameBuf));
    strcpy(g_joystickNameBuf, "Microsoft Sidewinder game pad");
    for (int s = 0; s < 4; s++) {
        memset(&g_joystickSlots[s], 0, sizeof(g_joystickSlots[s]));
        memcpy(g_joystickSlots[s].name, g_joystickNameBuf, sizeof(g_joystickSlots[s].name));
        memcpy(g_joystickSlotCfgExt[s], &g_joystickConfigWords[10], sizeof(g_joystickSlotCfgExt[s]));
    }
}

static void WriteI16(uint8_t* p, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    p[0] = u & 0xFF;
    p[1] = (u >> 8) & 0xFF;
}

// One whole slot record into out; 0 (out untouched) when the record is cut short.
static int DecodeSlotRecord(ByteReader* r, JoystickSlotRecord* out) {
    JoystickSlotRecord rec;
    BR_Bytes(r, rec.name, sizeof(rec.name));
    for (int i = 0; i < 10; i++)
        rec.words[i] = static_cast<int16_t>(BR_S16LE(r));
    rec.buttonCount = static_cast<int16_t>(BR_S16LE(r));
    if (r->error)
        return 0;
    rec.name[sizeof(rec.name) - 1] = 0;   // a name from the file always ends inside its field
    if (rec.buttonCount < 0 || rec.buttonCount > JOY_CONFIG_WORDS)
        rec.buttonCount = 0;
    *out = rec;
    return 1;
}

static void EncodeSlotRecord(const JoystickSlotRecord* r, uint8_t* p) {
    memcpy(p, r->name, sizeof(r->name));
    for (int i = 0; i < 10; i++)
        WriteI16(p + 260 + i * 2, r->words[i]);
    WriteI16(p + 280, r->buttonCount);
}

/*
 * "JOYSTICK.INF": four 282-byte slot records (name[260], ten int16 words for buttons
 * 0..9, int16 button count), then the magic "KVX1" and 4 x 70 int16 words for
 * buttons 10..79. A short file leaves what was read; a wrong magic keeps the
 * default extension words.
 */
void LoadJoystickConfig() {
    const char* name = "JOYSTICK.INF";
    std::vector<uint8_t> bytes;
    // No file is the first start: the defaults stay, nothing to say.
    if (!ReadFileCapped(name, bytes, JOY_FILE_BYTES))
        return;
    if (bytes.size() > JOY_FILE_BYTES)
        LogBadFile(name, "longer than %d bytes; the rest is ignored", JOY_FILE_BYTES);
    else if (bytes.size() < JOY_FILE_BYTES)
        LogBadFile(name, "%d bytes, short of %d; what it lacks keeps its defaults", static_cast<int>(bytes.size()),
                   JOY_FILE_BYTES);
    ByteReader r;
    BR_Init(&r, bytes.data(), bytes.size());
    for (int s = 0; s < 4; s++)
        if (!DecodeSlotRecord(&r, &g_joystickSlots[s]))
            return;
    uint8_t magic[4];
    BR_Bytes(&r, magic, sizeof(magic));
    if (!r.error && memcmp(magic, kJoystickMagic, 4) != 0 && bytes.size() == JOY_FILE_BYTES)
        LogBadFile(name, "the extension words do not start with %s; they keep their defaults", kJoystickMagic);
    if (r.error || memcmp(magic, kJoystickMagic, 4) != 0)
        return;
    int16_t ext[4][JOY_EXT_WORDS];
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < JOY_EXT_WORDS; i++)
            ext[s][i] = static_cast<int16_t>(BR_S16LE(&r));
    if (!r.error)
        memcpy(g_joystickSlotCfgExt, ext, sizeof(ext));
}

void SyncJoystickSlots() {
    int open = platform_pad_count();
    for (int s = 0; s < open && s < 4; s++) {
        JoystickSlotRecord* r = &g_joystickSlots[s];
        if (strcmp(r->name, g_joystickDeviceNames[s]) != 0) {
            memset(r->name, 0, sizeof(r->name));
            memcpy(r->name, g_joystickDeviceNames[s], strnlen(g_joystickDeviceNames[s], sizeof(r->name) - 1));
            memcpy(r->words, g_joystickConfigWords, sizeof(r->words));
            memcpy(g_joystickSlotCfgExt[s], &g_joystickConfigWords[10], sizeof(g_joystickSlotCfgExt[s]));
        }
        r->buttonCount = g_joystickDeviceFlags[s];
    }
}

void InitPadTypes() {
    InitJoystickConfig();
    LoadJoystickConfig();
    g_initFeatureC = platform_init_gamepads();
    DebugLog("InitPadTypes: %d gamepad(s) detected\n", g_initFeatureC);
    SyncJoystickSlots();
}

int SavePadTypesImpl() {
    uint8_t buf[JOY_FILE_BYTES];
    for (int s = 0; s < 4; s++)
        EncodeSlotRecord(&g_joystickSlots[s], buf + s * JOY_SLOT_RECORD_BYTES);
    uint8_t* p = buf + 4 * JOY_SLOT_RECORD_BYTES;
    memcpy(p, kJoystickMagic, 4);
    p += 4;
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < JOY_EXT_WORDS; i++)
            WriteI16(p + (s * JOY_EXT_WORDS + i) * 2, g_joystickSlotCfgExt[s][i]);
    return WriteFileAtomic("JOYSTICK.INF", buf, sizeof(buf));
}

int16_t InputPadButtonWord(int slot, int button) {
    if (slot < 0 || slot >= 4 || button < 0 || button >= JOY_CONFIG_WORDS)
        return 0;
    if (button < 10)
        return g_joystickSlots[slot].words[button];
    return g_joystickSlotCfgExt[slot][button - 10];
}

void InputSetPadButtonWord(int slot, int button, int16_t word) {
    if (slot < 0 || slot >= 4 || button < 0 || button >= JOY_CONFIG_WORDS)
        return;
    if (button < 10)
        g_joystickSlots[slot].words[button] = word;
    else
        g_joystickSlotCfgExt[slot][button - 10] = word;
}

void CloseDirectInput() {
    // the controllers are closed with the platform layer; nothing else is held
}
