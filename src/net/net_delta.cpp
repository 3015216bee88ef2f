// Racer state records: key frames and deltas of 44 fields of the racer record.
#include "net/net_delta.h"

#include <cstring>

#include "core/player_struct.h"

/*
 * Record layouts (all values little-endian, cut to their width):
 *   key frame, 97 bytes: 0 player index; then the 44 fields of g_netDeltaFields in order,
 *     each in abs_width bytes.
 *   delta, 7 or 9 bytes + data: 0 player index; 1-6 change map (bit k: field k present,
 *     bit 44: a 16-bit sub-mask follows, bits 45-47 zero); 7-8 the sub-mask when bit 44 is
 *     set (bit l: delta-capable field l is sent absolute); then each present field in
 *     order: a delta-capable field as its signed difference in delta_width bytes (absolute
 *     when its sub-mask bit is set), every other field absolute.
 * A 16-bit field is read sign-extended; an unsigned wire value comes back zero-extended.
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

// Sub-mask bit l belongs to field s_deltaFieldIdx[l].
static const int s_deltaFieldIdx[NET_DELTA_CAPABLE] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19};

static int SubMaskBit(int k) {
    for (int l = 0; l < NET_DELTA_CAPABLE; l++)
        if (s_deltaFieldIdx[l] == k)
            return l;
    return -1;
}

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
    return g_netDeltaFields[k].player_size == 2 ? static_cast<int16_t>(static_cast<uint16_t>(w)) : w;
}

void net_delta_reset_send(NetDeltaSendState* s) {
    memset(s, 0, sizeof(*s));
}

void net_delta_reset_recv(NetDeltaRecvState* s) {
    memset(s, 0, sizeof(*s));
}

static int DeltaFits(int32_t d, int width) {
    if (width == 1)
        return d >= -128 && d <= 127;
    return d >= -32768 && d <= 32767;
}

int net_delta_encode(NetDeltaSendState* s, const Player* pl, int playerIdx, int is_keyframe, uint8_t* buf,
                     size_t maxlen) {
    if (!s || !pl || !buf)
        return 0;
    int32_t cur[NET_DELTA_FIELDS];
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        cur[k] = net_delta_field_value(pl, k);
    uint8_t tmp[NET_DELTA_MAX_BYTES + 8];
    size_t n = 0;
    if (is_keyframe) {
        tmp[n++] = static_cast<uint8_t>(playerIdx);
        for (int k = 0; k < NET_DELTA_FIELDS; k++) {
            write_le(tmp + n, static_cast<uint32_t>(cur[k]), g_netDeltaFields[k].abs_width);
            n += g_netDeltaFields[k].abs_width;
        }
    } else {
        uint64_t bitmap = 0;
        uint16_t subMask = 0;
        uint8_t data[NET_KEYFRAME_BYTES];
        size_t d = 0;
        for (int k = 0; k < NET_DELTA_FIELDS; k++) {
            if (cur[k] == s->prev[k])
                continue;
            const FieldDef& f = g_netDeltaFields[k];
            bitmap |= 1ull << k;
            if (f.flags & 2) {
                int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(cur[k]) - static_cast<uint32_t>(s->prev[k]));
                if (DeltaFits(diff, f.delta_width)) {
                    write_le(data + d, static_cast<uint32_t>(diff), f.delta_width);
                    d += f.delta_width;
                    continue;
                }
                subMask |= static_cast<uint16_t>(1u << SubMaskBit(k));
            }
            write_le(data + d, static_cast<uint32_t>(cur[k]), f.abs_width);
            d += f.abs_width;
        }
        if (subMask)
            bitmap |= 1ull << 44;
        tmp[n++] = static_cast<uint8_t>(playerIdx);
        write_le(tmp + n, static_cast<uint32_t>(bitmap), 4);
        write_le(tmp + n + 4, static_cast<uint32_t>(bitmap >> 32), 2);
        n += 6;
        if (subMask) {
            write_le(tmp + n, subMask, 2);
            n += 2;
        }
        memcpy(tmp + n, data, d);
        n += d;
    }
    if (n > maxlen)
        return 0;
    memcpy(buf, tmp, n);
    memcpy(s->prev, cur, sizeof(cur));
    return static_cast<int>(n);
}

int net_delta_decode(NetDeltaRecvState* s, const uint8_t* buf, size_t len, int is_keyframe, Player* pl) {
    if (!s || !buf || !pl || len < 1)
        return 0;
    int32_t st[NET_DELTA_FIELDS];
    size_t n = 1;
    if (is_keyframe) {
        if (len < NET_KEYFRAME_BYTES)
            return 0;
        for (int k = 0; k < NET_DELTA_FIELDS; k++) {
            const FieldDef& f = g_netDeltaFields[k];
            st[k] = (f.flags & 1) ? read_le_signed(buf + n, f.abs_width)
                                  : static_cast<int32_t>(read_le_unsigned(buf + n, f.abs_width));
            n += f.abs_width;
        }
    } else {
        if (!s->valid || len < NET_DELTA_HEADER)
            return 0;
        memcpy(st, s->state, sizeof(st));
        uint64_t bitmap = read_le_unsigned(buf + 1, 4) | static_cast<uint64_t>(read_le_unsigned(buf + 5, 2)) << 32;
        n = NET_DELTA_HEADER;
        uint16_t subMask = 0;
        int ok = 1;
        if (bitmap & (1ull << 44)) {
            if (len < NET_DELTA_HEADER_SUBMASK)
                ok = 0;
            else
                subMask = static_cast<uint16_t>(read_le_unsigned(buf + 7, 2));
            n = NET_DELTA_HEADER_SUBMASK;
        }
        for (int k = 0; ok && k < NET_DELTA_FIELDS; k++) {
            if (!(bitmap & (1ull << k)))
                continue;
            const FieldDef& f = g_netDeltaFields[k];
            int asDelta = (f.flags & 2) && !(subMask & (1u << SubMaskBit(k)));
            int w = asDelta ? f.delta_width : f.abs_width;
            if (len - n < static_cast<size_t>(w)) {
                ok = 0;
                break;
            }
            if (asDelta)
                st[k] = static_cast<int32_t>(static_cast<uint32_t>(st[k]) +
                                             static_cast<uint32_t>(read_le_signed(buf + n, w)));
            else
                st[k] = (f.flags & 1) ? read_le_signed(buf + n, w) : static_cast<int32_t>(read_le_unsigned(buf + n, w));
            n += w;
        }
        if (!ok) {
            s->valid = 0;   // the sender's base moved on; wait for the next key frame
            return 0;
        }
    }
    memcpy(s->state, st, sizeof(st));
    s->valid = 1;
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        StoreField(pl, k, st[k]);
    return static_cast<int>(n);
}
