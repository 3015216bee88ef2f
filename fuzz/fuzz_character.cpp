// Fuzz target: a character's model, animation frame file or lighting table, read with the
// other characters' files as the game's start-up reads them, then the track loaded after the
// models, a race drawn now and then with the character on the grid, and every frame of its
// animation posed on the podium, lit from every side, with its faces and glow.
//
// Input: byte 0 the kind (0 model, 1 animation frames, 2 lighting table), byte 1 the
// character, byte 2 the animation file number (animation frames only), then the file.
#include "fuzz_support.h"

#include <cstdio>

#include "anim/animation.h"
#include "anim/model_load.h"
#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "render/gl/texture.h"
#include "render/render_character_d3d.h"

namespace {

#define PREFIX_BYTES 3

// The limbs of a model file walked as its loader reads them.
int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    if (size < PREFIX_BYTES || data[0] % 3 != 0)
        return FuzzFixedFields(out, max, size, PREFIX_BYTES, 1, 4, 4, 0);
    int n = 0;
    size_t at = PREFIX_BYTES;
    static const int kRecord[3] = {MODEL_VERTEX_BYTES, MODEL_TRI_BYTES, MODEL_QUAD_BYTES};
    while (n < max && at + 4 <= size) {
        for (int k = 0; k < 3 && n < max; k++) {
            if (at + 4 > size)
                return n;
            out[n++] = {at, 4, 0};
            int64_t c = BR_PeekS32LE(data + at);
            at += 4;
            if (c < 0 || c > static_cast<int64_t>(size) || at + c * kRecord[k] > size)
                return n;
            at += static_cast<size_t>(c * kRecord[k]);
        }
    }
    return n;
}

void Seeds(FuzzSeedSink* sink) {
    char pattern[160];
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        const CharFileNames* n = GetCharFileNames(c);
        uint8_t prefix[PREFIX_BYTES] = {0, static_cast<uint8_t>(c), 0};
        snprintf(pattern, sizeof(pattern), "BIN/OBJECTS/%s/%s", n->dir, n->model);
        FuzzSeedFiles(sink, pattern, prefix, PREFIX_BYTES);
        prefix[0] = 2;
        snprintf(pattern, sizeof(pattern), "BIN/OBJECTS/%s/%s", n->dir, n->lighting);
        FuzzSeedFiles(sink, pattern, prefix, PREFIX_BYTES);
        prefix[0] = 1;
        for (int k = 1; k <= n->animFileCount; k += 4) {
            prefix[2] = static_cast<uint8_t>(k - 1);
            snprintf(pattern, sizeof(pattern), "BIN/OBJECTS/%s/%sAN%d.BIN", n->dir, n->animPrefix, k);
            FuzzSeedFiles(sink, pattern, prefix, PREFIX_BYTES);
        }
    }
}

const int kStores[] = {MODEL_VERTEX_CAP, MODEL_POLYGON_CAP, MODEL_LIMB_CAP, ANIM_FRAME_CAP, 512, 0};

// Every frame the character has (a sample of them when it claims many), posed and lit.
void PoseCharacter(int c) {
    Player p = g_playerBase[0];
    p.charId = p.displayCharId = static_cast<int16_t>(c);
    const ModelMeta& m = g_modelMeta[c];
    int frames = m.limbCount > 0 ? m.animFrameCount / m.limbCount : 0;
    int step = frames / 32 + 1;
    for (int f = -1; f <= frames + 1; f += step) {
        p.animFrameIdx = static_cast<int16_t>(f);
        p.angleYaw = f * 97;
        RenderCharacterOnPodium(0, 0, 600, f * 64, 0, 0, &p);
        AnimateVehicleGlowChar(c, f);
    }
    for (int yaw = 0; yaw < 4096; yaw += 128)
        UpdateVertexLightingYaw(c, yaw);
    for (int e = 0; e < 4; e++)
        ApplyFaceExpression(c, e, g_tpageCharacters, g_tpagePlayfield1);
}

}  // namespace

KELVAX_FUZZ_TARGET(character, Seeds, Fields, kStores, (4 << 20) + 64);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < PREFIX_BYTES)
        return 0;
    int kind = data[0] % 3, c = data[1] % CHAR_MODEL_COUNT;
    const CharFileNames* n = GetCharFileNames(c);
    char file[32], path[160];
    if (kind == 0)
        snprintf(file, sizeof(file), "%s", n->model);
    else if (kind == 2)
        snprintf(file, sizeof(file), "%s", n->lighting);
    else
        snprintf(file, sizeof(file), "%sAN%d.BIN", n->animPrefix, 1 + data[2] % n->animFileCount);
    CharFilePath(path, sizeof(path), c, file);
    FuzzPutFile(path, data + PREFIX_BYTES, size - PREFIX_BYTES);

    LoadCharacterModels();
    LoadCharacterAnimations();
    InitAnimData();
    // The track follows the models in the shared stores.
    FuzzBeginLevel();
    FuzzReloadTrack();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        g_playerBase[i].charId = g_playerBase[i].displayCharId = static_cast<int16_t>((c + i) % CHAR_MODEL_COUNT);
    FuzzStartRace(1);
    PoseCharacter(c);
    FuzzRunTicks(40, 20);
    return 0;
}
