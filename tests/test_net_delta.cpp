// Racer state records (key frames and deltas) and the smoothing of remote racers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "net/net_delta.h"
#include "net/net_interp.h"
#include "net/net_transport.h"
#include "race_world.h"

namespace {

// A racer whose 44 sent fields take random values of the sizes a race gives them.
void RandomRacer(std::mt19937* rng, Player* p) {
    memset(p, 0, sizeof(*p));
    for (int k = 0; k < NET_DELTA_FIELDS; k++) {
        uint32_t v = (*rng)();
        const FieldDef& f = g_netDeltaFields[k];
        uint8_t* at = reinterpret_cast<uint8_t*>(p) + f.offset;
        if (f.player_size == 2) {
            uint16_t h = static_cast<uint16_t>(v);
            memcpy(at, &h, 2);
        } else {
            memcpy(at, &v, 4);
        }
    }
}

// Moves a racer a little (deltas), sometimes a lot (absolute fields in a delta).
void StepRacer(std::mt19937* rng, Player* p) {
    std::uniform_int_distribution<int> small(-200, 200), pick(0, 9);
    p->posX += small(*rng) * 40;
    p->posZ -= small(*rng) * 40;
    p->angleYaw = (p->angleYaw + small(*rng)) & 0xFFF;
    if (pick(*rng) == 0)
        p->posY += 1 << 20;   // beyond a 2-byte delta
    if (pick(*rng) == 1)
        p->animId = static_cast<int16_t>(pick(*rng));
    if (pick(*rng) == 2)
        p->lap2Time += 1234;
}

void ExpectWireEqual(const Player& sent, const Player& got, const char* what) {
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        ASSERT_EQ(net_delta_field_value(&got, k), net_delta_wire_value(k, net_delta_field_value(&sent, k)))
            << what << ": field " << k;
}

}  // namespace

TEST(NetDelta, TableAddsUpAndByteRoutinesRoundTrip) {
    int total = 0;
    for (const FieldDef& f : g_netDeltaFields)
        total += f.abs_width;
    EXPECT_EQ(total, 96);
    uint8_t b[4];
    struct { int32_t v; int n; int32_t s; uint32_t u; } cases[] = {
        {-1, 1, -1, 255}, {127, 1, 127, 127}, {-128, 1, -128, 128}, {-32768, 2, -32768, 32768},
        {0x12345678, 4, 0x12345678, 0x12345678u}, {-2, 3, -2, 0xFFFFFE},
    };
    for (const auto& c : cases) {
        write_le(b, static_cast<uint32_t>(c.v), c.n);
        EXPECT_EQ(read_le_signed(b, c.n), c.s) << c.v;
        EXPECT_EQ(read_le_unsigned(b, c.n), c.u) << c.v;
    }
}

TEST(NetDelta, RandomRacersRoundTripAsKeyFramesAndDeltas) {
    std::mt19937 rng(17);
    for (int run = 0; run < 50; run++) {
        NetDeltaSendState s;
        NetDeltaRecvState r;
        net_delta_reset_send(&s);
        net_delta_reset_recv(&r);
        Player p, got;
        RandomRacer(&rng, &p);
        memset(&got, 0, sizeof(got));
        uint8_t buf[NET_DELTA_MAX_BYTES];
        int n = net_delta_encode(&s, &p, 2, 1, buf, sizeof(buf));
        ASSERT_EQ(n, NET_KEYFRAME_BYTES);
        EXPECT_EQ(buf[0], 2);
        ASSERT_EQ(net_delta_decode(&r, buf, n, 1, &got), n);
        ExpectWireEqual(p, got, "key frame");
        // Small moves go as deltas, whole new racers mostly as absolute values in a delta.
        for (int step = 0; step < 20; step++) {
            if (step % 5 == 4)
                RandomRacer(&rng, &p);
            else
                StepRacer(&rng, &p);
            n = net_delta_encode(&s, &p, 2, 0, buf, sizeof(buf));
            ASSERT_GE(n, NET_DELTA_HEADER);
            ASSERT_EQ(net_delta_decode(&r, buf, n, 0, &got), n) << "step " << step;
            ExpectWireEqual(p, got, "delta");
        }
    }
}

TEST(NetDelta, DeltaWidthsAndSubMask) {
    struct { int field; int32_t change; int absolute; } cases[] = {
        {0, 32767, 0}, {0, 32768, 1}, {0, -32768, 0}, {0, -32769, 1},
        {6, -128, 0}, {6, -129, 1}, {6, 127, 0}, {6, 128, 1}, {19, 70000, 1},
    };
    for (const auto& c : cases) {
        NetDeltaSendState s;
        NetDeltaRecvState r;
        net_delta_reset_send(&s);
        net_delta_reset_recv(&r);
        Player p, got;
        memset(&p, 0, sizeof(p));
        memset(&got, 0, sizeof(got));
        uint8_t buf[NET_DELTA_MAX_BYTES];
        int n = net_delta_encode(&s, &p, 0, 1, buf, sizeof(buf));
        ASSERT_EQ(net_delta_decode(&r, buf, n, 1, &got), n);
        const FieldDef& f = g_netDeltaFields[c.field];
        int32_t v = c.change;
        memcpy(reinterpret_cast<uint8_t*>(&p) + f.offset, &v, 4);
        n = net_delta_encode(&s, &p, 0, 0, buf, sizeof(buf));
        int header = c.absolute ? NET_DELTA_HEADER_SUBMASK : NET_DELTA_HEADER;
        EXPECT_EQ(n, header + (c.absolute ? f.abs_width : f.delta_width)) << c.field << " " << c.change;
        EXPECT_EQ((buf[6] >> 4) & 1, c.absolute) << "bit 44";
        ASSERT_EQ(net_delta_decode(&r, buf, n, 0, &got), n);
        EXPECT_EQ(net_delta_field_value(&got, c.field), net_delta_wire_value(c.field, c.change));
    }
}

TEST(NetDelta, UnchangedIsTheHeaderAloneAndAnimIdMinusOneArrivesAs255) {
    NetDeltaSendState s;
    NetDeltaRecvState r;
    net_delta_reset_send(&s);
    net_delta_reset_recv(&r);
    Player p, got;
    memset(&p, 0, sizeof(p));
    memset(&got, 0, sizeof(got));
    p.animId = -1;
    uint8_t buf[NET_DELTA_MAX_BYTES];
    ASSERT_EQ(net_delta_decode(&r, buf, net_delta_encode(&s, &p, 1, 1, buf, sizeof(buf)), 1, &got),
              NET_KEYFRAME_BYTES);
    EXPECT_EQ(got.animId, 255);
    EXPECT_EQ(net_delta_encode(&s, &p, 1, 0, buf, sizeof(buf)), NET_DELTA_HEADER);
}

TEST(NetDelta, FailuresLeaveRacerAndBaseAlone) {
    NetDeltaSendState s;
    NetDeltaRecvState r;
    net_delta_reset_send(&s);
    net_delta_reset_recv(&r);
    Player p, got;
    memset(&p, 0, sizeof(p));
    p.posX = 5;
    memset(&got, 0, sizeof(got));
    uint8_t buf[NET_DELTA_MAX_BYTES];
    // A key frame does not fit in 96 bytes, and the base stays where it was.
    EXPECT_EQ(net_delta_encode(&s, &p, 0, 1, buf, 96), 0);
    EXPECT_EQ(s.prev[0], 0);
    // A delta before any key frame fails.
    int n = net_delta_encode(&s, &p, 0, 0, buf, sizeof(buf));
    ASSERT_GT(n, 0);
    EXPECT_EQ(net_delta_decode(&r, buf, n, 0, &got), 0);
    int k = net_delta_encode(&s, &p, 0, 1, buf, sizeof(buf));
    EXPECT_EQ(net_delta_decode(&r, buf, 96, 1, &got), 0);
    EXPECT_EQ(got.posX, 0);
    ASSERT_EQ(net_delta_decode(&r, buf, k, 1, &got), k);
    // Every cut of a delta fails without touching the racer; the base is then lost until
    // the next key frame, since the sender has moved on.
    p.posX += 1 << 20;
    p.angleYaw = 300;
    p.lap1Time = 77;
    n = net_delta_encode(&s, &p, 0, 0, buf, sizeof(buf));
    for (int cut = 0; cut < n; cut++) {
        NetDeltaRecvState copy = r;
        Player before = got;
        std::vector<uint8_t> shortRec(buf, buf + cut);
        EXPECT_EQ(net_delta_decode(&copy, shortRec.data(), shortRec.size(), 0, &got), 0) << cut;
        EXPECT_EQ(memcmp(&before, &got, sizeof(got)), 0) << cut;
        EXPECT_EQ(memcmp(copy.state, r.state, sizeof(r.state)), 0) << cut;
    }
    EXPECT_EQ(net_delta_decode(&r, buf, n, 0, &got), n);
    EXPECT_EQ(got.posX, p.posX);
}

// A fixed clock for the smoothing.
static unsigned s_fakeNow = 0;
static unsigned FakeClock() {
    return s_fakeNow;
}

struct NetInterpTest : ::testing::Test {
    unsigned (*saved)() = nullptr;
    void SetUp() override {
        FreshRaceWorld();
        saved = g_netClockMs;
        g_netClockMs = FakeClock;
        s_fakeNow = 100000;
        NetInterpReset();
        g_netSessionActive = 1;
        g_localPlayerIndex = 0;
    }
    void TearDown() override {
        g_netClockMs = saved;
        g_netSessionActive = 0;
        FreshRaceWorld();
    }
};

TEST_F(NetInterpTest, IntervalsAreClampedAndStaleRacersSnap) {
    struct { unsigned gap; uint32_t interval; int prevValid; } cases[] = {
        {3, 8, 1}, {50, 50, 1}, {500, 200, 1}, {1000, 200, 1}, {1001, 0, 0},
    };
    for (const auto& c : cases) {
        NetInterpReset();
        NetInterpRecord(1);
        s_fakeNow += c.gap;
        NetInterpRecord(1);
        EXPECT_EQ(NetInterpPrevious(1)->valid, c.prevValid) << c.gap;
        if (c.prevValid) {
            EXPECT_EQ(NetInterpInterval(1), c.interval) << c.gap;
        }
        EXPECT_EQ(NetInterpCurrent(1)->valid, 1);
    }
    NetInterpRecord(9);   // ignored
}

TEST_F(NetInterpTest, BlendRunsUpToHalfAnIntervalPastTheNewestPose) {
    Player* p = &g_playerBase[2];
    p->posX = 0;
    p->angleYaw = 4000;
    NetInterpRecord(2);
    s_fakeNow += 100;
    p->posX = 100 << 12;
    p->angleYaw = 100;
    NetInterpRecord(2);
    struct { unsigned since; int32_t x; } cases[] = {{0, 0}, {50, 50 << 12}, {100, 100 << 12}, {150, 150 << 12},
                                                       {400, 150 << 12}};
    unsigned at = s_fakeNow;
    for (const auto& c : cases) {
        s_fakeNow = at + c.since;
        NetInterpApply();
        EXPECT_EQ(p->posX, c.x) << c.since;
    }
    s_fakeNow = at + 50;
    NetInterpApply();
    EXPECT_EQ(p->angleYaw, lerp_angle12(4000, 100, 2048));
    EXPECT_EQ(lerp_angle12(4000, 100, 2048), 2);
    // The local racer is never moved.
    g_playerBase[0].posX = 7;
    NetInterpRecord(0);
    s_fakeNow += 10;
    NetInterpApply();
    EXPECT_EQ(g_playerBase[0].posX, 7);
}
