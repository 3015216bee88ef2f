// Racer state records on the wire: whole (key frames) or as changes since the last record
// sent to the same peer (deltas), with mirrored send and receive state per slot. Values are
// predicted from what the receiver already has and only the misses are sent, in few bits.
#pragma once

#include <cstddef>
#include <cstdint>

struct Player;

#define NET_DELTA_FIELDS 44
#define NET_DELTA_CAPABLE 13
// A raw record: a mode bit and the 44 values at their wire widths (96 bytes).
#define NET_DELTA_RAW_BITS (1 + 8 * 96)
// The longest record, key frame or delta: the player index and a raw record.
#define NET_DELTA_MAX_BYTES (1 + (NET_DELTA_RAW_BITS + 7) / 8)

// One transmitted field of the racer record. abs_width and the sign bit fix the value a
// record carries (the field cut to that width); delta_width and bit 1 describe the fields
// that change smoothly, which the record coder predicts rather than reads from here.
struct FieldDef {
    uint16_t offset;       // byte position in Player
    uint8_t player_size;   // 4 or 2
    uint8_t abs_width;     // bytes of the value on the wire
    uint8_t delta_width;   // bytes of a typical change; 0: a field that jumps
    uint8_t flags;         // bit 0 signed, bit 1 changes smoothly
};

// Both sides keep the last two records of a racer: the base of the next delta and the
// record before it (for fields predicted at their last rate of change).
struct NetDeltaSendState {
    int32_t prev[NET_DELTA_FIELDS];    // the values last encoded
    int32_t older[NET_DELTA_FIELDS];   // the values encoded before those
};

struct NetDeltaRecvState {
    int32_t state[NET_DELTA_FIELDS];   // the values last decoded
    int32_t older[NET_DELTA_FIELDS];
    int valid;   // a key frame has been decoded and no step since was lost
};

// The field table, in wire order.
extern const FieldDef g_netDeltaFields[NET_DELTA_FIELDS];

void net_delta_reset_send(NetDeltaSendState* s);
void net_delta_reset_recv(NetDeltaRecvState* s);
// Bytes written (at most NET_DELTA_MAX_BYTES), 0 when the record does not fit in maxlen
// (the state is then unchanged).
int net_delta_encode(NetDeltaSendState* s, const Player* pl, int playerIdx, int is_keyframe, uint8_t* buf,
                     size_t maxlen);
// Bytes consumed, 0 on failure. On failure the racer and the decoded values are untouched;
// a failed delta also marks the state invalid, since the sender's base has moved on without us.
int net_delta_decode(NetDeltaRecvState* s, const uint8_t* buf, size_t len, int is_keyframe, Player* pl);

// Field k of the racer as the encoder reads it (16-bit fields sign-extended).
int32_t net_delta_field_value(const Player* pl, int k);
// The value field k arrives as after crossing the wire (cut to its width, re-extended).
int32_t net_delta_wire_value(int k, int32_t v);

// Little-endian byte routines for n = 1..4.
void write_le(uint8_t* buf, uint32_t val, int n);
uint32_t read_le_unsigned(const uint8_t* buf, int n);
int32_t read_le_signed(const uint8_t* buf, int n);
