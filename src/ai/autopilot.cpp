// The autopilot: steers a human racer along the middle of the main course with input words,
// slowing for hairpins and finding its way back when it is knocked off or stuck.
#include "ai/autopilot.h"

#include "ai/track_surface_ai.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "input/input_words.h"
#include "track/track_load.h"
#include "track/track_types.h"

// Both lean keys brake.
#define AUTOPILOT_BRAKE (INPUT_KEY7 | INPUT_KEY8)
// Lost after this many ticks without passing a line; then the nearest line from a few behind
// to a few dozen ahead is taken.
#define AUTOPILOT_LOST_TICKS 150
#define AUTOPILOT_SEARCH_BACK 8
#define AUTOPILOT_SEARCH_AHEAD 24
// Crawling: below this forward speed for this many ticks; then head for the next line's middle
// for as many ticks.
#define AUTOPILOT_CRAWL_SPEED 40000
#define AUTOPILOT_CRAWL_TICKS 45
#define AUTOPILOT_RECOVER_TICKS 45
// Faster than this, a point more than 45 degrees off is braked for.
#define AUTOPILOT_CORNER_SPEED 120000
// Waypoints between the next line to pass and the point steered at.
#define AUTOPILOT_LOOKAHEAD 3
// No steering while the heading is within about 1.8 degrees of the point (tan = 1/32).
#define AUTOPILOT_DEADBAND_SHIFT 5

// Per human racer (records 0-3): the next waypoint line of the main course (segment 0) to
// pass, -1 before the first tick; the ticks since a line was last passed; the ticks spent
// crawling, and the ticks left of a recovery that heads back to the course.
struct AutopilotState {
    int waypoint;
    int sincePassed;
    int slowTicks;
    int recoverTicks;
};
#define AUTOPILOT_RACERS 4
static AutopilotState s_pilot[AUTOPILOT_RACERS] = {{-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}};

void AutopilotReset() {
    for (AutopilotState& a : s_pilot)
        a = {-1, 0, 0, 0};
}

static int Reverse() {
    return g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE;
}

// Middle of waypoint line i in track units (world x, z).
static void Middle(const AiWaypoint* w, int64_t* x, int64_t* z) {
    *x = (static_cast<int64_t>(w->x1) + w->x2) / 2;
    *z = -(static_cast<int64_t>(w->z1) + w->z2) / 2;
}

uint16_t AutopilotWord(const Player* p) {
    int first = 0;
    int count = AiSegmentWaypoints(0, &first);
    int racer = PlayerIndex(p);
    if (!p || count < 2 || racer < 0 || racer >= AUTOPILOT_RACERS)
        return INPUT_UP;
    AutopilotState& a = s_pilot[racer];
    const AiWaypoint* route = g_waypointDataBase + first;
    int step = Reverse() ? count - 1 : 1;
    int64_t px = p->posX >> 12, pz = p->posZ >> 12;
    if (a.waypoint < 0 || a.waypoint >= count) {
        a.sincePassed = 0;
        a.waypoint = FindNearestSegment(route, count, PackSegmentSearchX(p->posX >> 12, -(p->posY >> 12)),
                                        p->posZ >> 12);
    } else if (a.sincePassed > AUTOPILOT_LOST_TICKS) {
        // Lost (knocked off the course or stuck for seconds): the nearest line a little behind
        // or ahead of the last one (the course may pass over or beside itself further on).
        a.sincePassed = 0;
        int64_t bestDist = -1;
        int best = a.waypoint;
        for (int k = -AUTOPILOT_SEARCH_BACK; k <= AUTOPILOT_SEARCH_AHEAD; k++) {
            int w = ((a.waypoint + k * step) % count + count) % count;
            int64_t mx, mz;
            Middle(&route[w], &mx, &mz);
            int64_t d = (mx - px) * (mx - px) + (mz - pz) * (mz - pz);
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = w;
            }
        }
        a.waypoint = best;
    }
    if (g_introCountdown > 0)
        return INPUT_UP;

    // Past a line when ahead of its middle along the way to the next one.
    a.sincePassed++;
    for (int k = 0; k < count; k++) {
        int64_t ax, az, bx, bz;
        Middle(&route[a.waypoint], &ax, &az);
        Middle(&route[(a.waypoint + step) % count], &bx, &bz);
        if ((px - ax) * (bx - ax) + (pz - az) * (bz - az) <= 0)
            break;
        a.waypoint = (a.waypoint + step) % count;
        a.sincePassed = 0;
    }
    // Crawling for a second and a half (against a bank or a wall off the road): head for the
    // middle of the next line for a while, then look ahead again.
    a.slowTicks = p->forwardSpeed < AUTOPILOT_CRAWL_SPEED ? a.slowTicks + 1 : 0;
    if (a.slowTicks > AUTOPILOT_CRAWL_TICKS) {
        a.slowTicks = 0;
        a.recoverTicks = AUTOPILOT_RECOVER_TICKS;
    }
    int lookahead = AUTOPILOT_LOOKAHEAD;
    if (a.recoverTicks > 0) {
        a.recoverTicks--;
        lookahead = 0;
    }
    int64_t tx, tz;
    Middle(&route[(a.waypoint + step * lookahead) % count], &tx, &tz);
    int64_t dx = tx - px, dz = tz - pz;
    // Heading (sin, cos) of the yaw; s > 0 when the point lies to the side the yaw grows to.
    int64_t hx = SinA(p->angleYaw), hz = CosA(p->angleYaw);
    int64_t s = dx * hz - dz * hx;
    int64_t c = dx * hx + dz * hz;
    int64_t mag = s < 0 ? -s : s;
    int ahead = c > 0;
    int sharp = !ahead || mag * 2 > c;   // more than about 27 degrees off
    // A hairpin at speed: brake before sliding off the course.
    uint16_t word = INPUT_UP;
    if ((!ahead || mag > c) && p->forwardSpeed > AUTOPILOT_CORNER_SPEED)
        word = AUTOPILOT_BRAKE;
    if (!ahead || (mag << AUTOPILOT_DEADBAND_SHIFT) > c) {
        word |= s >= 0 ? INPUT_RIGHT : INPUT_LEFT;
        if (sharp && !(word & AUTOPILOT_BRAKE))
            word |= s >= 0 ? INPUT_KEY8 : INPUT_KEY7;
    }
    return word;
}
