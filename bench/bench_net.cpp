// Racer state records: encoding and decoding one racer as a key frame and as the delta of a
// racer in motion (the cost per record of every snapshot and client state).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/player_struct.h"
#include "core/util.h"
#include "net/net_delta.h"

// A racer driven round a bend as the movement step moves it: velocity from speed and
// heading, position by velocity, the lap clock two sixtieths a frame.
static void MovingRacer(Player* p, int step) {
    p->angleYaw = (step * 7) & 0xFFF;
    p->forwardSpeed = 40000 + (step & 15) * 300;
    p->lateralSpeed = (step & 3) * 500;
    int64_t sh = g_sinTable[p->angleYaw] >> 2, ch = g_cosTable[p->angleYaw] >> 2;
    p->velX = static_cast<int32_t>((p->forwardSpeed * sh + p->lateralSpeed * ch) / 4096);
    p->velZ = static_cast<int32_t>((p->forwardSpeed * ch - p->lateralSpeed * sh) / 4096);
    p->posX += p->velX;
    p->posZ += p->velZ;
    p->posY = -20000 + (step & 31) * 64;
    p->lap1Time = step * 2;
    p->animId = static_cast<int16_t>((step >> 4) & 3);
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
