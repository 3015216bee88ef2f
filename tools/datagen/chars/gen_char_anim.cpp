// Generated characters: animation frame files.
//
// Every character has the frames 1..CHAR_ANIM_FRAMES that the engine's stream table uses,
// in the same groups: 1-12 run, 13-16 jump ball, 17-18 stand, 19-23 lean right, 24-28 lean
// left, 29-34 run backwards, 35-46 win, 47-52 lose, 53-64 charge (the hammer wind-up for
// the hammer racer), 65-76 sprint (hammer swing 65-80), 77-88 ability, 89-94 fall, 95-98
// sprung, 99 skid, 100-104 rest, 105-116 idle. A frame is one record per limb:
// offset (x, y, z) = (joint z, joint y, -joint x), then the angles a3 (swing in the y-z
// plane), a4 (turn about y), a5 (sway in the x-y plane). Frames are spread over the files
// in order; the int32 header of a file holds its frame count.
#include "chars/gen_chars.h"

#include "anim/animation.h"
#include "gen_fs.h"
#include "core/kelvax_types.h"
#include "core/util.h"

namespace {
struct Pose {
    int a3, a4, a5;
};
}  // namespace

static int Wave(int phase, int amp) { return g_sinTable[phase & ANGLE_MASK] * amp / 16384; }

static int Side(int role) {
    return (role == LIMB_LEG_L || role == LIMB_ARM_L) ? -1 : 1;
}

static Pose PoseOf(int charId, int role, int f) {
    Pose p = {0, 0, 0};
    bool leg = role == LIMB_LEG_L || role == LIMB_LEG_R;
    bool arm = role == LIMB_ARM_L || role == LIMB_ARM_R;
    int s = Side(role);
    auto cycle = [&](int first, int len, int dir) {
        int ph = (f - first) * 4096 / len * dir;
        if (leg)
            p.a3 = s * Wave(ph, 420);
        if (arm)
            p.a3 = -s * Wave(ph, 320);
        if (role == LIMB_WHEEL)
            p.a3 = ph & ANGLE_MASK;
        if (role == LIMB_TAIL)
            p.a4 = Wave(ph, 220);
        if (role == LIMB_TORSO)
            p.a4 = Wave(ph, 40);
    };
    if (charId == CHAR_OSKA && role == LIMB_HAMMER && f >= 53 && f <= 80) {
        p.a3 = f <= 64 ? (f - 53) * 110 : 1210 - (f - 65) * 160;
        return p;
    }
    if (f <= 12) {
        cycle(1, 12, 1);
    } else if (f <= 16) {
        if (leg)
            p.a3 = 900;
        if (arm)
            p.a3 = -900;
        if (role == LIMB_WHEEL)
            p.a3 = (f - 13) * 1024;
    } else if (f <= 18) {
        if (arm)
            p.a5 = s * (40 + (f - 17) * 20);
    } else if (f <= 28) {
        int k = f <= 23 ? f - 19 : f - 24;
        int dir = f <= 23 ? -1 : 1;
        if (role != LIMB_WHEEL)
            p.a5 = dir * k * 60;
    } else if (f <= 34) {
        cycle(29, 6, -1);
    } else if (f <= 46) {
        if (arm)
            p.a3 = 1750 + Wave((f - 35) * 4096 / 12, 200);
        if (role == LIMB_HEAD)
            p.a3 = -120;
    } else if (f <= 52) {
        int k = f - 47;
        if (role == LIMB_HEAD)
            p.a3 = 60 * k;
        if (role == LIMB_TORSO)
            p.a3 = 30 * k;
        if (arm)
            p.a5 = s * 20 * k;
    } else if (f <= 64) {
        int k = f - 53;
        if (leg)
            p.a3 = 200 + k * 30;
        if (role == LIMB_TORSO)
            p.a3 = -120 - k * 10;
        if (arm)
            p.a3 = -400;
        if (role == LIMB_WHEEL)
            p.a3 = k * 512;
    } else if (f <= 76) {
        cycle(65, 12, 1);
        if (role == LIMB_TORSO)
            p.a3 = -160;
    } else if (f <= 88) {
        int ph = (f - 77) * 4096 / 12;
        if (arm)
            p.a5 = s * (1024 + Wave(ph, 300));
        if (leg)
            p.a3 = 200;
        if (role == LIMB_TAIL)
            p.a4 = Wave(ph, 400);
        if (role == LIMB_WHEEL)
            p.a3 = ph;
    } else if (f <= 94) {
        if (arm)
            p.a5 = s * (1400 + Wave((f - 89) * 4096 / 6, 150));
        if (leg)
            p.a3 = s * 150;
    } else if (f <= 98) {
        if (arm)
            p.a3 = 2048 - (f - 95) * 100;
    } else if (f == 99) {
        if (role == LIMB_TORSO)
            p.a3 = -300;
        if (leg)
            p.a3 = -400;
        if (arm)
            p.a3 = 300;
    } else if (f >= 105) {
        int ph = (f - 105) * 4096 / 12;
        if (role == LIMB_HEAD)
            p.a4 = Wave(ph, 200);
        if (arm)
            p.a5 = s * Wave(ph, 60);
        if (role == LIMB_TAIL)
            p.a4 = Wave(ph, 160);
    }
    return p;
}

std::vector<uint8_t> Gen_AnimFileBytes(const GenModel& m, int k, int files) {
    int total = CHAR_ANIM_FRAMES;
    int first = files > 0 ? k * total / files : 0;
    int last = files > 0 ? (k + 1) * total / files : 0;
    std::vector<uint8_t> out;
    Gen_PutLE32(out, last - first);
    for (int f = first + 1; f <= last; f++) {
        for (const GenLimb& l : m.limbs) {
            Pose p = PoseOf(m.charId, l.role, f);
            Gen_PutLE32(out, l.jz);
            Gen_PutLE32(out, l.jy);
            Gen_PutLE32(out, -l.jx);
            Gen_PutLE32(out, p.a3 & ANGLE_MASK);
            Gen_PutLE32(out, p.a4 & ANGLE_MASK);
            Gen_PutLE32(out, p.a5 & ANGLE_MASK);
        }
    }
    return out;
}
