// Remote racers shown between their last two received poses, by the time since the newest.
#include "net/net_interp.h"

#include <cstring>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "physics/ground_collision.h"
#include "net/net_transport.h"

// Slots for player indices 0 to 4; records for other indices are ignored, and the queries below
// return null or zero for them.
#define INTERP_RACERS 5
// The gap between two records is clamped to 8..200 ms and becomes the interpolation interval; a
// gap over 1000 ms discards the previous pose.
#define INTERP_MIN_MS 8
#define INTERP_MAX_MS 200
#define INTERP_STALE_MS 1000
// The pose may run up to half an interval past the newest state.
#define INTERP_ALPHA_MAX 6144

// Newest and previous received pose of each racer, and the clamped gap between their receive
// times.
static NetSnap s_curr[INTERP_RACERS];
static NetSnap s_prev[INTERP_RACERS];
static uint32_t s_intervalMs[INTERP_RACERS];

void NetInterpReset() {
    memset(s_curr, 0, sizeof(s_curr));
    memset(s_prev, 0, sizeof(s_prev));
    memset(s_intervalMs, 0, sizeof(s_intervalMs));
}

// Reads the pose already stored in g_playerBase[playerIdx], so call it after a received record has
// been applied there.
void NetInterpRecord(int playerIdx) {
    if (playerIdx < 0 || playerIdx >= INTERP_RACERS)
        return;
    uint32_t now = g_netClockMs();
    NetSnap* c = &s_curr[playerIdx];
    if (c->valid) {
        uint32_t d = now - c->recvTimeMs;
        if (d <= INTERP_STALE_MS) {
            s_prev[playerIdx] = *c;
            // Example: a 3 ms gap counts as 8 ms and a 500 ms gap as 200 ms.
            s_intervalMs[playerIdx] = d < INTERP_MIN_MS ? INTERP_MIN_MS : d > INTERP_MAX_MS ? INTERP_MAX_MS : d;
        } else {
            // Silent too long: the racer appears afresh instead of sliding from an old pose.
            s_prev[playerIdx].valid = 0;
            c->valid = 0;
        }
    }
    const Player* p = &g_playerBase[playerIdx];
    c->posX = p->posX;
    c->posY = p->posY;
    c->posZ = p->posZ;
    c->anglePitch = p->anglePitch;
    c->angleYaw = p->angleYaw;
    c->angleRoll = p->angleRoll;
    c->pitchCombo = p->pitchCombo;
    c->recvTimeMs = now;
    c->valid = 1;
}

// Angles are 12-bit (4096 per turn) and are blended the short way round: a = 4000, b = 100 gives d
// = 196, so alpha 2048 yields 4098 & 0xFFF = 2.
int lerp_angle12(int a, int b, int alpha_q12) {
    int d = (b - a) & 0xFFF;
    if (d >= 2048)
        d -= 4096;
    return (a + static_cast<int>((static_cast<int64_t>(alpha_q12) * d) >> 12)) & 0xFFF;
}

// alpha is Q12: 0 gives a, 4096 gives b, and larger values run past b.
static int32_t LerpPos(int32_t a, int32_t b, int64_t alpha) {
    return static_cast<int32_t>(a + ((static_cast<int64_t>(b) - a) * alpha >> 12));
}

void NetInterpApply() {
    if (!g_isNetworkGame && !g_netSessionActive)
        return;
    uint32_t now = g_netClockMs();
    int local = g_localPlayerIndex & 0xFFFF;
    for (int i = 0; i < INTERP_RACERS; i++) {
        // A racer with only one snapshot keeps the pose already in its record.
        if (i == local || !s_curr[i].valid)
            continue;
        Player* p = &g_playerBase[i];
        const NetSnap* c = &s_curr[i];
        const NetSnap* pv = &s_prev[i];
        if (pv->valid && s_intervalMs[i] != 0) {
            // Example: 50 ms after a record, with a 100 ms interval, alpha is 2048, halfway from
            // the previous pose to the newest.
            int64_t since = static_cast<int32_t>(now - c->recvTimeMs);
            int64_t alpha = since * 4096 / static_cast<int64_t>(s_intervalMs[i]);
            if (alpha < 0)
                alpha = 0;
            if (alpha > INTERP_ALPHA_MAX)
                alpha = INTERP_ALPHA_MAX;
            p->posX = LerpPos(pv->posX, c->posX, alpha);
            p->posY = LerpPos(pv->posY, c->posY, alpha);
            p->posZ = LerpPos(pv->posZ, c->posZ, alpha);
            int a = static_cast<int>(alpha);
            p->angleYaw = lerp_angle12(pv->angleYaw, c->angleYaw, a);
            p->anglePitch = lerp_angle12(pv->anglePitch, c->anglePitch, a);
            p->angleRoll = lerp_angle12(pv->angleRoll, c->angleRoll, a);
            p->pitchCombo = lerp_angle12(pv->pitchCombo, c->pitchCombo, a);
        }
        // Runs for every remote racer with a snapshot, whether or not its pose was blended.
        DeriveGroundState(p);
    }
}

const NetSnap* NetInterpCurrent(int i) {
    return i >= 0 && i < INTERP_RACERS ? &s_curr[i] : nullptr;
}

const NetSnap* NetInterpPrevious(int i) {
    return i >= 0 && i < INTERP_RACERS ? &s_prev[i] : nullptr;
}

uint32_t NetInterpInterval(int i) {
    return i >= 0 && i < INTERP_RACERS ? s_intervalMs[i] : 0;
}
