// Fuzz target: the racer state decoder, on key frames and deltas, checked against the
// encoder: whatever decodes must encode and decode back to the same racer (cut to the
// key frame's widths).
//
// Input: byte 0 bit 0 decode as a key frame, bit 1 start from a decoded key frame (so a delta
// has a base); then the record.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "core/player_struct.h"
#include "net/net_delta.h"

namespace {

void SampleRacer(Player* p, int step) {
    memset(p, 0, sizeof(*p));
    p->posX = 100000 + step * 4000;
    p->posY = -5000 - step * 40000;
    p->posZ = step * 70000;
    p->angleYaw = (step * 300) & 0xFFF;
    p->animId = static_cast<int16_t>(step - 1);
    p->lapsCompleted = static_cast<int16_t>(step % 4);
    p->lap1Time = 0x01000000 | (step * 99);
}

void Seeds(FuzzSeedSink* sink) {
    NetDeltaSendState s;
    net_delta_reset_send(&s);
    for (int step = 0; step < 4; step++) {
        Player p;
        SampleRacer(&p, step);
        uint8_t buf[NET_DELTA_MAX_BYTES + 1];
        int key = step == 0;
        int n = net_delta_encode(&s, &p, step, key, buf + 1, NET_DELTA_MAX_BYTES);
        buf[0] = static_cast<uint8_t>(key ? 1 : 2);
        FuzzSeedBytes(sink, "record" + std::to_string(step), std::vector<uint8_t>(buf, buf + 1 + n));
    }
}

int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    (void)data;
    int n = 0;
    // The first bytes of the bit stream: the mode bit and the first fields' codes.
    for (size_t off : {size_t(2), size_t(3)})
        if (n < max && off + 1 <= size)
            out[n++] = {off, 1, 0};
    return n;
}

const int kStores[] = {NET_DELTA_FIELDS, 0};

}  // namespace

KELVAX_FUZZ_TARGET(delta, Seeds, Fields, kStores, 4 * NET_DELTA_MAX_BYTES);

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    int key = data[0] & 1;
    NetDeltaRecvState r;
    net_delta_reset_recv(&r);
    Player base;
    SampleRacer(&base, 3);
    if (data[0] & 2) {
        NetDeltaSendState s;
        net_delta_reset_send(&s);
        uint8_t kf[NET_DELTA_MAX_BYTES];
        int n = net_delta_encode(&s, &base, 0, 1, kf, sizeof(kf));
        if (n <= 0 || net_delta_decode(&r, kf, static_cast<size_t>(n), 1, &base) != n)
            abort();
    }
    // The record in a buffer of its own size, so a read past it is caught.
    std::vector<uint8_t> rec(data + 1, data + size);
    Player p = base;
    int used = net_delta_decode(&r, rec.data(), rec.size(), key, &p);
    if (used < 0 || static_cast<size_t>(used) > rec.size())
        abort();
    if (!used) {
        if (memcmp(&p, &base, sizeof(p)) != 0)
            abort();   // a failed decode leaves the racer alone
        return 0;
    }
    // Whatever decoded goes round the wire again unchanged.
    NetDeltaSendState s2;
    net_delta_reset_send(&s2);
    uint8_t kf[NET_DELTA_MAX_BYTES];
    int n = net_delta_encode(&s2, &p, 0, 1, kf, sizeof(kf));
    if (n <= 0 || n > NET_DELTA_MAX_BYTES)
        abort();
    NetDeltaRecvState r2;
    net_delta_reset_recv(&r2);
    Player q = p;
    if (net_delta_decode(&r2, kf, static_cast<size_t>(n), 1, &q) != n)
        abort();
    // Decoded values are wire values already: they cross again unchanged.
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        if (net_delta_field_value(&q, k) != net_delta_wire_value(k, net_delta_field_value(&p, k)))
            abort();
    return 0;
}
