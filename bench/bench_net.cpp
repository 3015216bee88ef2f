// Racer state records: encoding and decoding one racer as a key frame and as the delta of a
// racer in motion (the cost per record of every snapshot and client state).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/player_struct.h"
#include "net/net_delta.h"

static void MovingRacer(Player* p, int step) {
    p->posX = 1000000 + step * 3000;
    p->posZ = -2000000 + step * 2500;
    p->velX = 3000;
    p->velZ = 2500;
    p->angleYaw = (step * 7) & 0xFFF;
    p->forwardSpeed = 40000 + (step & 15);
    p->animId = static_cast<int16_t>(step & 3);
}

// Arg 1: key frames; arg 0: deltas of a racer in motion (after one key frame).
static void BM_EncodeDecode(benchmark::State& state) {
    int key = static_cast<int>(state.range(0));
    Player p, q;
    memset(&p, 0, sizeof(p));
    memset(&q, 0, sizeof(q));
    NetDeltaSendState s;
    NetDeltaRecvState r;
    net_delta_reset_send(&s);
    net_delta_reset_recv(&r);
    uint8_t buf[NET_DELTA_MAX_BYTES];
    int n = net_delta_encode(&s, &p, 1, 1, buf, sizeof(buf));
    net_delta_decode(&r, buf, static_cast<size_t>(n), 1, &q);
    int step = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        MovingRacer(&p, step++);
        n = net_delta_encode(&s, &p, 1, key, buf, sizeof(buf));
        bytes += static_cast<size_t>(n);
        benchmark::DoNotOptimize(net_delta_decode(&r, buf, static_cast<size_t>(n), key, &q));
    }
    state.SetLabel(key ? "key frame: encode + decode per record" : "delta: encode + decode per record");
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EncodeDecode)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
