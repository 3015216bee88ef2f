// Generated characters: ten original low-poly racers (models, lighting tables, animation
// frames) written into ./BIN/OBJECTS/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a limb does in the animations.
enum GenLimbRole {
    LIMB_TORSO, LIMB_HEAD, LIMB_LEG_L, LIMB_LEG_R, LIMB_ARM_L, LIMB_ARM_R, LIMB_TAIL,
    LIMB_GLOW, LIMB_WHEEL, LIMB_EXTRA, LIMB_HAMMER
};

struct GenVertex {
    int x, y, z;      // model units (1/16 world unit), model space (+y up, faces -z)
    int nx, ny, nz;   // 4096 = 1
};

struct GenPoly {
    int count;        // 3 or 4
    int v[4];         // limb-relative vertex indices in file order (a, b, c[, d])
    uint8_t uv[8];    // texels per vertex a, b, c, d: (u, v)
    uint8_t page;     // the file's page byte
    int flags;        // file flags (bit 0 double-sided, bit 1 never culled)
};

struct GenLimb {
    int role;
    int jx, jy, jz;   // joint in model space
    std::vector<GenVertex> verts;   // model space; written relative to the joint
    std::vector<GenPoly> tris, quads;
};

struct GenModel {
    int charId;
    std::vector<GenLimb> limbs;
};

// Builds the model of character c (0-9).
GenModel Gen_BuildCharModel(int c);
int Gen_ModelPolyCount(const GenModel& m);
int Gen_ModelVertexCount(const GenModel& m);
// The swatch (0 skin ... 7 light, see Gen_CharSwatchColor) covering most of character c's
// model surface: the colour a player sees first on the racer.
int Gen_CharMainSwatch(int c);
// File images.
std::vector<uint8_t> Gen_ModelFileBytes(const GenModel& m);
std::vector<uint8_t> Gen_LightingFileBytes(const GenModel& m);
// Animation file k (0-based) of `files` for the model: header + its frames' records.
std::vector<uint8_t> Gen_AnimFileBytes(const GenModel& m, int k, int files);
// Writes every character file under root. 1 on success.
int Gen_WriteCharacters(const std::string& root);
