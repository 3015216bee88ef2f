// Racer state records (key frames and deltas) and the smoothing of remote racers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/util.h"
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
    auto add = [](int32_t* v, int d) { *v = static_cast<int32_t>(static_cast<uint32_t>(*v) + static_cast<uint32_t>(d)); };
    add(&p->posX, small(*rng) * 40);
    add(&p->posZ, small(*rng) * 40);
    p->angleYaw = (p->angleYaw + small(*rng)) & 0xFFF;
    if (pick(*rng) == 0)
        add(&p->posY, 1 << 20);   // a jump
    if (pick(*rng) == 1)
        p->animId = static_cast<int16_t>(pick(*rng));
    if (pick(*rng) == 2)
        add(&p->lap2Time, 1234);
}

void ExpectWireEqual(const Player& sent, const Player& got, const char* what) {
    for (int k = 0; k < NET_DELTA_FIELDS; k++)
        ASSERT_EQ(net_delta_field_value(&got, k), net_delta_wire_value(k, net_delta_field_value(&sent, k)))
            << what << ": field " << k;
}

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

// A racer in motion the way the movement step moves it: its world velocity from its speeds
// and heading, its position by that velocity, its lap time by two sixtieths a frame.
void DriveRacer(std::mt19937* rng, Player* p) {
    std::uniform_int_distribution<int> turn(-30, 30), accel(-3000, 3000), pick(0, 99);
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    p->angleYaw = (p->angleYaw + turn(*rng)) & 0xFFF;
    p->forwardSpeed = wrap(static_cast<int64_t>(p->forwardSpeed) + accel(*rng));
    p->lateralSpeed = accel(*rng);
    int64_t sh = g_sinTable[p->angleYaw] >> 2, ch = g_cosTable[p->angleYaw] >> 2;
    p->velX = wrap((p->forwardSpeed * sh + p->lateralSpeed * ch) / 4096);
    p->velZ = wrap((p->forwardSpeed * ch - p->lateralSpeed * sh) / 4096);
    p->posX = wrap(static_cast<int64_t>(p->posX) + p->velX);
    p->posZ = wrap(static_cast<int64_t>(p->posZ) + p->velZ);
    p->posY = wrap(static_cast<int64_t>(p->posY) + accel(*rng));
    p->lap1Time = wrap(static_cast<int64_t>(p->lap1Time) + 2);
    if (pick(*rng) == 0)
        p->animId = static_cast<int16_t>(pick(*rng) - 50);
}

struct Link {
    NetDeltaSendState s;
    NetDeltaRecvState r;
    Player got;
    Link() {
        net_delta_reset_send(&s);
        net_delta_reset_recv(&r);
        memset(&got, 0, sizeof(got));
    }
    // Sends the racer across; the length of the record, 0 when it failed either way.
    int Cross(const Player& p, int idx, int key) {
        uint8_t buf[NET_DELTA_MAX_BYTES];
        int n = net_delta_encode(&s, &p, idx, key, buf, sizeof(buf));
        if (n <= 0 || n > NET_DELTA_MAX_BYTES || buf[0] != idx)
            return 0;
        std::vector<uint8_t> rec(buf, buf + n);   // exactly its size, so a read past it is caught
        return net_delta_decode(&r, rec.data(), rec.size(), key, &got) == n ? n : 0;
    }
};

}  // namespace

TEST(NetDelta, RandomRacersRoundTripAsKeyFramesAndDeltas) {
    std::mt19937 rng(17);
    for (int run = 0; run < 50; run++) {
        Link l;
        Player p;
        RandomRacer(&rng, &p);
        ASSERT_GT(l.Cross(p, 2, 1), 0);
        ExpectWireEqual(p, l.got, "key frame");
        // Small moves, jumps of single fields and whole new racers in between.
        for (int step = 0; step < 40; step++) {
            if (step % 5 == 4)
                RandomRacer(&rng, &p);
            else if (step % 2)
                StepRacer(&rng, &p);
            else
                DriveRacer(&rng, &p);
            int key = step % 7 == 6;
            ASSERT_GT(l.Cross(p, 2, key), 0) << "step " << step;
            ExpectWireEqual(p, l.got, key ? "key frame" : "delta");
        }
    }
}

// Changes at the edges of the widths: every one arrives exactly, as a delta and as a key frame.
TEST(NetDelta, ExtremeChangesArriveExactly) {
    struct { int field; int32_t from, to; } cases[] = {
        {0, 0, 32767},       {0, 0, 32768},       {0, INT32_MAX, INT32_MIN}, {0, INT32_MIN, INT32_MAX},
        {6, 0, -128},        {6, 4095, 0},        {6, 0, 70000},             {12, 0, -1},
        {15, -32768, 32767}, {19, 5, -70000},     {40, 0x01000000, 0x00FFFFFF}, {22, 0, 300},
        {3, 0, INT32_MIN},   {10, INT32_MAX, -1}, {43, 7, -7},
    };
    for (const auto& c : cases) {
        for (int key = 0; key < 2; key++) {
            Link l;
            Player p;
            memset(&p, 0, sizeof(p));
            const FieldDef& f = g_netDeltaFields[c.field];
            uint8_t* at = reinterpret_cast<uint8_t*>(&p) + f.offset;
            auto set = [&](int32_t v) {
                if (f.player_size == 2) {
                    int16_t h = static_cast<int16_t>(v);
                    memcpy(at, &h, 2);
                } else {
                    memcpy(at, &v, 4);
                }
            };
            set(c.from);
            ASSERT_GT(l.Cross(p, 0, 1), 0);
            for (int step = 0; step < 3; step++) {
                set(step == 1 ? c.from : c.to);
                ASSERT_GT(l.Cross(p, 0, key), 0) << c.field << " " << c.to;
                ExpectWireEqual(p, l.got, key ? "key frame" : "delta");
            }
        }
    }
}

TEST(NetDelta, UnchangedAndPredictedRecordsAreShortAndAnimIdMinusOneArrivesAs255) {
    Link l;
    Player p;
    memset(&p, 0, sizeof(p));
    p.animId = -1;
    ASSERT_GT(l.Cross(p, 1, 1), 0);
    EXPECT_EQ(l.got.animId, 255);
    // Nothing changed: the index and a bit per frequently changing field, and one for the rest.
    EXPECT_EQ(l.Cross(p, 1, 0), 3);
    // A racer moving as the movement step moves it costs a few bytes a frame, not its fields.
    std::mt19937 rng(5);
    int total = 0;
    for (int step = 0; step < 300; step++) {
        DriveRacer(&rng, &p);
        int n = l.Cross(p, 1, 0);
        ASSERT_GT(n, 0);
        ExpectWireEqual(p, l.got, "delta");
        total += n;
    }
    EXPECT_LT(total / 300, 16);
}

TEST(NetDelta, RecordsNeverExceedTheirLongestForm) {
    std::mt19937 rng(99);
    Link l;
    Player p;
    for (int step = 0; step < 200; step++) {
        RandomRacer(&rng, &p);
        uint8_t buf[NET_DELTA_MAX_BYTES];
        int n = net_delta_encode(&l.s, &p, 3, step % 2, buf, sizeof(buf));
        ASSERT_GT(n, 0);
        ASSERT_LE(n, NET_DELTA_MAX_BYTES);
    }
    // Four of the longest records fit in one snapshot.
    EXPECT_LE(12 + 4 * NET_DELTA_MAX_BYTES, 512);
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
    // A record that does not fit fails, and the base stays where it was.
    int need = net_delta_encode(&s, &p, 0, 1, buf, sizeof(buf));
    net_delta_reset_send(&s);
    EXPECT_EQ(net_delta_encode(&s, &p, 0, 1, buf, static_cast<size_t>(need - 1)), 0);
    EXPECT_EQ(s.prev[0], 0);
    // A delta before any key frame fails.
    int n = net_delta_encode(&s, &p, 0, 0, buf, sizeof(buf));
    ASSERT_GT(n, 0);
    EXPECT_EQ(net_delta_decode(&r, buf, n, 0, &got), 0);
    p.posX = 1 << 28;
    p.lap2Time = 0x7123456;
    int k = net_delta_encode(&s, &p, 0, 1, buf, sizeof(buf));
    EXPECT_EQ(net_delta_decode(&r, buf, k - 1, 1, &got), 0);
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
