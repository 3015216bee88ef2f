// Racer state records: key frames and deltas of 44 fields of the racer record.
#include "net/net_delta.h"

#include <cstring>

#include "core/player_struct.h"
#include "core/util.h"

/*
 * Record layout. Byte 0 is the racer's player index; a bit stream follows, filled from the
 * least significant bit of each byte up, and padded with zero bits to a whole byte.
 *   bit 0: 1 = raw record: the 44 values of g_netDeltaFields follow in table order, each in
 *          8 * abs_width bits (the fallback, so no record is ever longer than 98 bytes);
 *          0 = coded record, as follows.
 *   Coded: the fields in coding order (s_code below). Each value is predicted from values the
 *   receiver already has: the last two records of this racer and the fields of this record
 *   coded before it (a world velocity from the new speeds and heading, a position from the
 *   old one plus the new velocity, a steady rate of change, or no change). Hot fields: one
 *   bit "differs from the prediction", then the difference. Then one bit "some cold field
 *   differs", and only when it is set one such bit per cold field, each followed by its
 *   difference when set.
 *   A difference is taken modulo the field's wire width (8 * abs_width bits), mapped to an
 *   unsigned number (0, -1, 1, -2 ... as 0, 1, 2, 3 ...), lowered by one (zero is never
 *   sent) and written as an Exp-Golomb code of the field's order: with v + 2^order having
 *   n + order + 1 significant bits, n zero bits, a one bit, then the n + order low bits.
 * A key frame is a record coded against an all-zero base; after it the base of the
 * steady-rate prediction is the key frame itself. Decoded values are the wire values: each
 * field cut to abs_width bytes and re-extended (signed or not by bit 0 of its flags), so a
 * racer arrives exactly as a record of whole fields would carry it.
 */

#define F32(f, aw, dw, fl) {static_cast<uint16_t>(offsetof(Player, f)), 4, aw, dw, fl}
#define F16(f, aw, dw, fl) {static_cast<uint16_t>(offsetof(Player, f)), 2, aw, dw, fl}

const FieldDef g_netDeltaFields[NET_DELTA_FIELDS] = {
    F32(posX, 4, 2, 3),          F32(posY, 4, 2, 3),          F32(posZ, 4, 2, 3),
    F32(velX, 4, 2, 3),          F32(velY, 4, 2, 3),          F32(velZ, 4, 2, 3),
    F32(angleYaw, 2, 1, 3),      F32(anglePitch, 2, 1, 3),    F32(angleRoll, 2, 1, 3),
    F32(pitchCombo, 2, 1, 3),    F32(forwardSpeed, 4, 2, 3),  F32(lateralSpeed, 4, 2, 3),
    F16(animId, 1, 0, 0),        F16(groundedFlag, 1, 0, 0),  F16(lapCrossFlag, 1, 0, 0),
    F16(dynamicSpeedMode, 2, 0, 0), F16(moveMode, 2, 0, 0),   F32(collisionLayer, 2, 0, 0),
    F16(loopMode, 2, 0, 0),      F32(yOffset, 4, 2, 3),       F16(ringCount, 1, 0, 0),
    F16(loopIndex, 1, 0, 0),     F32(loopRow, 1, 0, 0),       F16(gatePathPos, 1, 0, 0),
    F16(gateTrailLen, 1, 0, 0),  F16(itemEffectId, 1, 0, 0),  F16(itemEffectState, 1, 0, 1),
    F32(itemHeightMod, 4, 0, 0), F32(effectYMod, 4, 0, 0),    F16(invincTimer, 1, 0, 0),
    F16(brakeCounter, 2, 0, 0),  F16(abilityTimer, 2, 0, 0),  F16(abilityState, 1, 0, 0),
    F16(sfxTrigger, 1, 0, 0),    F16(abilityRefused, 1, 0, 0), F16(softWallHit, 1, 0, 0),
    F32(animAdvanced, 1, 0, 0),  F16(lapsCompleted, 1, 0, 0), F16(racePosition, 1, 0, 0),
    F32(collisionCount, 1, 0, 0), F32(lap1Time, 4, 0, 0),    F32(lap2Time, 4, 0, 0),
    F32(lap3Time, 4, 0, 0),      F16(spinDashState, 1, 0, 0),
};

#undef F32
#undef F16


#define MAX_ORDER 16

enum { PRED_SAME, PRED_RATE, PRED_VEL_X, PRED_VEL_Z, PRED_POS_X, PRED_POS_Z };

struct CodeField {
    uint8_t field;
    uint8_t predict;
    uint8_t order;   // Exp-Golomb order of the differences, from what races send
    uint8_t hot;     // changes most frames: a bit of its own in every record
};

enum { F_POSX = 0, F_POSZ = 2, F_VELX = 3, F_VELZ = 5, F_YAW = 6, F_FWD = 10, F_LAT = 11 };

// Speeds and heading come before the velocity they predict, velocity before position.
static const CodeField s_code[NET_DELTA_FIELDS] = {
    {10, PRED_SAME, 13, 1}, {11, PRED_SAME, 13, 1}, {6, PRED_RATE, 5, 1},   {7, PRED_SAME, 4, 1},
    {8, PRED_SAME, 4, 1},   {3, PRED_VEL_X, 7, 1},  {5, PRED_VEL_Z, 7, 1},  {0, PRED_POS_X, 9, 1},
    {1, PRED_RATE, 12, 1},  {2, PRED_POS_Z, 10, 1}, {16, PRED_RATE, 2, 1},
    {4, PRED_SAME, 12, 0},  {9, PRED_RATE, 6, 0},   {12, PRED_SAME, 2, 0},  {13, PRED_SAME, 0, 0},
    {14, PRED_SAME, 0, 0},  {15, PRED_SAME, 2, 0},  {17, PRED_SAME, 2, 0},  {18, PRED_SAME, 0, 0},
    {19, PRED_SAME, 8, 0},  {20, PRED_SAME, 2, 0},  {21, PRED_SAME, 2, 0},  {22, PRED_SAME, 2, 0},
    {23, PRED_SAME, 2, 0},  {24, PRED_SAME, 2, 0},  {25, PRED_SAME, 2, 0},  {26, PRED_SAME, 1, 0},
    {27, PRED_SAME, 8, 0},  {28, PRED_SAME, 8, 0},  {29, PRED_SAME, 2, 0},  {30, PRED_SAME, 2, 0},
    {31, PRED_SAME, 4, 0},  {32, PRED_SAME, 1, 0},  {33, PRED_SAME, 4, 0},  {34, PRED_SAME, 0, 0},
    {35, PRED_SAME, 0, 0},  {36, PRED_SAME, 0, 0},  {37, PRED_SAME, 0, 0},  {38, PRED_SAME, 1, 0},
    {39, PRED_SAME, 1, 0},  {40, PRED_RATE, 2, 0},  {41, PRED_RATE, 2, 0},  {42, PRED_RATE, 2, 0},
    {43, PRED_SAME, 1, 0},
};

void write_le(uint8_t* buf, uint32_t val, int n) {
    for (int i = 0; i < n; i++)
        buf[i] = static_cast<uint8_t>(val >> (8 * i));
}

uint32_t read_le_unsigned(const uint8_t* buf, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v |= static_cast<uint32_t>(buf[i]) << (8 * i);
    return v;
}

int32_t read_le_signed(const uint8_t* buf, int n) {
    uint32_t v = read_le_unsigned(buf, n);
    if (n < 4 && (v & (1u << (8 * n - 1))))
        v |= ~0u << (8 * n);
    return static_cast<int32_t>(v);
}

int32_t net_delta_field_value(const Player* pl, int k) {
    const FieldDef& f = g_netDeltaFields[k];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pl) + f.offset;
    if (f.player_size == 2) {
        int16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void StoreField(Player* pl, int k, int32_t v) {
    const FieldDef& f = g_netDeltaFields[k];
    uint8_t* p = reinterpret_cast<uint8_t*>(pl) + f.offset;
    if (f.player_size == 2) {
        int16_t s = static_cast<int16_t>(static_cast<uint16_t>(v));
        memcpy(p, &s, 2);
    } else {
        memcpy(p, &v, 4);
    }
}

int32_t net_delta_wire_value(int k, int32_t v) {
    const FieldDef& f = g_netDeltaFields[k];
    uint8_t b[4];
    write_le(b, static_cast<uint32_t>(v), f.abs_width);
    int32_t w = (f.flags & 1) ? read_le_signed(b, f.abs_width) : static_cast<int32_t>(read_le_unsigned(b, f.abs_width));
    return f.player_size == 2 ? static_cast<int16_t>(static_cast<uint16_t>(w)) : w;
}

void net_delta_reset_send(NetDeltaSendState* s) {
    memset(s, 0, sizeof(*s));
}

void net_delta_reset_recv(NetDeltaRecvState* s) {
    memset(s, 0, sizeof(*s));
}

// ---- Bits ----

struct BitWriter {
    uint8_t* buf;
    size_t cap;   // bytes
    size_t bit;
    int overflow;
};

static void PutBits(BitWriter* w, uint64_t v, int n) {
    while (n > 0) {
        size_t byte = w->bit >> 3;
        int off = static_cast<int>(w->bit & 7);
        if (byte >= w->cap) {
            w->overflow = 1;
            return;
        }
        if (!off)
            w->buf[byte] = 0;
        int take = 8 - off < n ? 8 - off : n;
        w->buf[byte] |= static_cast<uint8_t>((v & ((1u << take) - 1)) << off);
        v >>= take;
        n -= take;
        w->bit += static_cast<size_t>(take);
    }
}

struct BitReader {
    const uint8_t* buf;
    size_t len;   // bytes
    size_t bit;
    int error;
};

static uint64_t GetBits(BitReader* r, int n) {
    uint64_t v = 0;
    for (int got = 0; got < n;) {
        size_t byte = r->bit >> 3;
        if (byte >= r->len) {
            r->error = 1;
            return 0;
        }
        int off = static_cast<int>(r->bit & 7);
        int take = 8 - off < n - got ? 8 - off : n - got;
        v |= static_cast<uint64_t>((r->buf[byte] >> off) & ((1u << take) - 1)) << got;
        got += take;
        r->bit += static_cast<size_t>(take);
    }
    return v;
}

// v in 0 .. 2^32 - 1: n zero bits, a one bit, then the n + order low bits of v + 2^order.
static void PutExpGolomb(BitWriter* w, uint32_t v, int order) {
    uint64_t x = static_cast<uint64_t>(v) + (1ull << order);
    int bits = 0;
    while ((x >> bits) > 1)
        bits++;
    PutBits(w, 0, bits - order);
    PutBits(w, 1, 1);
    PutBits(w, x, bits);
}

// A code longer than any 32-bit value needs is an error, so no input makes it loop long.
static uint32_t GetExpGolomb(BitReader* r, int order) {
    int zeros = 0;
    while (!r->error && GetBits(r, 1) == 0) {
        if (++zeros > 32) {
            r->error = 1;
            return 0;
        }
    }
    uint64_t x = (1ull << (zeros + order)) | GetBits(r, zeros + order);
    uint64_t v = x - (1ull << order);
    if (v > 0xFFFFFFFFull)
        r->error = 1;
    return static_cast<uint32_t>(v);
}

// ---- Prediction ----

static int WireBits(int k) {
    return 8 * g_netDeltaFields[k].abs_width;
}

// The difference cur - pred, modulo the field's wire width, as 0, -1, 1, -2 ... -> 0, 1, 2, 3 ...
static uint32_t Fold(int k, int32_t cur, int32_t pred) {
    int bits = WireBits(k);
    uint32_t d = static_cast<uint32_t>(cur) - static_cast<uint32_t>(pred);
    int32_t s;
    if (bits == 32) {
        s = static_cast<int32_t>(d);
    } else {
        uint32_t m = (1u << bits) - 1;
        d &= m;
        s = (d & (1u << (bits - 1))) ? static_cast<int32_t>(d | ~m) : static_cast<int32_t>(d);
    }
    return s >= 0 ? static_cast<uint32_t>(s) << 1 : ((~static_cast<uint32_t>(s)) << 1) | 1;
}

static int32_t Unfold(int k, uint32_t z, int32_t pred) {
    uint32_t d = (z & 1) ? ~(z >> 1) : (z >> 1);
    return net_delta_wire_value(k, static_cast<int32_t>(static_cast<uint32_t>(pred) + d));
}

static int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The world velocity the movement step makes from the speeds and heading of this record.
static int32_t WorldVelocity(const int32_t* cur, int z) {
    int64_t sh = SinA(cur[F_YAW]) >> 2, ch = CosA(cur[F_YAW]) >> 2;
    int64_t f = cur[F_FWD], lat = cur[F_LAT];
    return Wrap(z ? (f * ch - lat * sh) / 4096 : (f * sh + lat * ch) / 4096);
}

// base: the last record; older: the one before; cur: this record's fields coded so far.
static int32_t Predict(const CodeField& c, const int32_t* base, const int32_t* older, const int32_t* cur) {
    int k = c.field;
    switch (c.predict) {
    case PRED_RATE:
        return Wrap(2 * static_cast<int64_t>(base[k]) - older[k]);
    case PRED_VEL_X:
        return WorldVelocity(cur, 0);
    case PRED_VEL_Z:
        return WorldVelocity(cur, 1);
    case PRED_POS_X:
        return Wrap(static_cast<int64_t>(base[k]) + cur[F_VELX]);
    case PRED_POS_Z:
        return Wrap(static_cast<int64_t>(base[k]) + cur[F_VELZ]);
    default:
        return base[k];
    }
}

// ---- Records ----

static void EncodeCoded(BitWriter* w, const int32_t* cur, const int32_t* base, const int32_t* older) {
    uint32_t diff[NET_DELTA_FIELDS];
    int cold = 0;
    for (int i = 0; i < NET_DELTA_FIELDS; i++) {
        const CodeField& c = s_code[i];
        diff[i] = Fold(c.field, cur[c.field], Predict(c, base, older, cur));
        cold |= !c.hot && diff[i] != 0;
    }
    PutBits(w, 0, 1);
    for (int i = 0; i < NET_DELTA_FIELDS; i++) {
        const CodeField& c = s_code[i];
        if (!c.hot && i > 0 && s_code[i - 1].hot)
            PutBits(w, static_cast<uint64_t>(cold), 1);
        if (!c.hot && !cold)
            break;
        PutBits(w, diff[i] != 0, 1);
        if (diff[i])
            PutExpGolomb(w, diff[i] - 1, c.order);
    }
}

static void EncodeRaw(BitWriter* w, const int32_t* cur) {
    PutBits(w, 1, 1);
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        PutBits(w, static_cast<uint32_t>(cur[k]), WireBits(k));
}

static const int32_t s_zeroBase[NET_DELTA_FIELDS] = {};

int net_delta_encode(NetDeltaSendState* s, const Player* pl, int playerIdx, int is_keyframe, uint8_t* buf,
                     size_t maxlen) {
    if (!s || !pl || !buf)
        return 0;
    int32_t cur[NET_DELTA_FIELDS];
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        cur[k] = net_delta_wire_value(k, net_delta_field_value(pl, k));
    uint8_t tmp[NET_DELTA_MAX_BYTES];
    tmp[0] = static_cast<uint8_t>(playerIdx);
    BitWriter w = {tmp + 1, sizeof(tmp) - 1, 0, 0};
    if (is_keyframe)
        EncodeCoded(&w, cur, s_zeroBase, s_zeroBase);
    else
        EncodeCoded(&w, cur, s->prev, s->older);
    if (w.overflow || w.bit > NET_DELTA_RAW_BITS) {
        w = {tmp + 1, sizeof(tmp) - 1, 0, 0};
        EncodeRaw(&w, cur);
    }
    size_t n = 1 + (w.bit + 7) / 8;
    if (n > maxlen)
        return 0;
    memcpy(buf, tmp, n);
    memcpy(s->older, is_keyframe ? cur : s->prev, sizeof(cur));
    memcpy(s->prev, cur, sizeof(cur));
    return static_cast<int>(n);
}

int net_delta_decode(NetDeltaRecvState* s, const uint8_t* buf, size_t len, int is_keyframe, Player* pl) {
    if (!s || !buf || !pl || len < 1)
        return 0;
    if (!is_keyframe && !s->valid)
        return 0;
    const int32_t* base = is_keyframe ? s_zeroBase : s->state;
    const int32_t* older = is_keyframe ? s_zeroBase : s->older;
    int32_t cur[NET_DELTA_FIELDS];
    BitReader r = {buf + 1, len - 1, 0, 0};
    if (GetBits(&r, 1)) {
        for (int k = 0; k < NET_DELTA_FIELDS; k++)
            cur[k] = net_delta_wire_value(k, static_cast<int32_t>(GetBits(&r, WireBits(k))));
    } else {
        memcpy(cur, base, sizeof(cur));
        int cold = 0;
        for (int i = 0; i < NET_DELTA_FIELDS && !r.error; i++) {
            const CodeField& c = s_code[i];
            if (!c.hot && i > 0 && s_code[i - 1].hot)
                cold = static_cast<int>(GetBits(&r, 1));
            uint32_t z = 0;
            if ((c.hot || cold) && GetBits(&r, 1))
                z = GetExpGolomb(&r, c.order) + 1;
            cur[c.field] = Unfold(c.field, z, Predict(c, base, older, cur));
        }
    }
    if (r.error) {
        if (!is_keyframe)
            s->valid = 0;   // the sender's base moved on; wait for the next key frame
        return 0;
    }
    memcpy(s->older, is_keyframe ? cur : s->state, sizeof(cur));
    memcpy(s->state, cur, sizeof(cur));
    s->valid = 1;
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        StoreField(pl, k, cur[k]);
    return static_cast<int>(1 + (r.bit + 7) / 8);
}
