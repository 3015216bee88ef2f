// Laps, positions, timing and race completion.
#include "race/race_timing.h"
#include "race/race_update.h"

#include "render/fade_overlay.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "net/network.h"
#include "core/player_struct.h"
#include "track/track_load.h"
#include "ai/track_surface_ai.h"
#include "core/util.h"
#include "anim/animation.h"
#include "track/track_types.h"
#include "render/camera.h"
#include "sound/sound.h"
#include "persist/ghost.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "persist/save.h"
#include "render/sky_render.h"

int g_countdownHoldStart = 0;
int g_finishOrderCounter = 0;
int g_checkpointB[10];
int g_bestOverallLap = LAP_TIME_MASK;

// Finish-line codes: just past the line, and just before it.
#define SECTOR_PAST 6
#define SECTOR_BEFORE 7
// The finish line is skipped on these tracks while a racer is this high (posY range).
#define CITY_GATE_TOP (-5681152)
#define EMERALD_GATE_TOP (-7340032)
// Frames a network start may wait at countdown 3 for every peer.
#define NET_START_HOLD_FRAMES 600
// New best lap sound.
#define SFX_NEW_BEST_LAP 34
#define SFX_SLOT_FLYING 11
// Wendo's flying animations.
#define ANIM_FLY_A 12
#define ANIM_FLY_B 13
// A spline index occupies the bits from 21 up; the part below says how far along the
// segment the racer is.
#define PROGRESS_INDEX_SHIFT 21
#define PROGRESS_WITHIN_MAX ((1u << PROGRESS_INDEX_SHIFT) - 1)
// Finish-line points are kept within this many track units so the sector products fit
// in 64 bits.
#define BOUNDARY_UNIT_LIMIT (1 << 18)

static int IsNetworkRace() {
    return g_isNetworkGame || g_netSessionActive;
}

static int RaceSpeedMult() {
    return g_raceSpeedMult > 0 ? g_raceSpeedMult : 30;
}

static int HumanRacers() {
    if (g_numViewports < 0)
        return 0;
    return g_numViewports > PLAYER_RACE_SLOTS ? PLAYER_RACE_SLOTS : g_numViewports;
}

// Points of the course spline that are actually stored.
static int SplineCount() {
    if (!g_splineWaypoints || g_posDataCount4 <= 0)
        return 0;
    const int cap = SPLINE_WAYPOINT_STORAGE_WORDS / 3;
    return g_posDataCount4 > cap ? cap : g_posDataCount4;
}

int LapTimeValue(int32_t lapWord) {
    return static_cast<int>(static_cast<uint32_t>(lapWord) & LAP_TIME_MASK);
}

int RaceTime(const Player* p) {
    if (!p)
        return 0;
    return LapTimeValue(p->lap1Time) + LapTimeValue(p->lap2Time) + LapTimeValue(p->lap3Time);
}

// ---- Lap and race clocks, phase counters, countdown ----

static void AddLapTime(int32_t* lap) {
    uint32_t word = static_cast<uint32_t>(*lap);
    // The time stays inside its 24 bits and never runs into the flags.
    if ((word & LAP_TIME_MASK) + 2 > LAP_TIME_MASK)
        return;
    *lap = static_cast<int32_t>(word + 2);
}

static void RunLapClocks() {
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        if (p->lapsCompleted == 0)
            AddLapTime(&p->lap1Time);
        else if (p->lapsCompleted == 1)
            AddLapTime(&p->lap2Time);
        else if (p->lapsCompleted == 2)
            AddLapTime(&p->lap3Time);
    }
}

static void StepCountdown() {
    int c = g_introCountdown;
    if (c == 4) {
        g_introCountdown = 3;
        g_countdownHoldStart = g_totalFrames2;
    } else if (c == 3) {
        // A local race has no peers to wait for.
        if (g_netReadyFlag || !IsNetworkRace()) {
            g_introCountdown = 2;
        } else if (g_totalFrames2 - g_countdownHoldStart > NET_START_HOLD_FRAMES) {
            g_netReadyFlag = 1;
            g_introCountdown = 2;
        }
    } else if (c > 0) {
        if (c == 1)
            g_introTimer = 60;
        g_introCountdown = c - 1;
    } else if (g_introTimer > 0) {
        g_introTimer--;
    }
}

static int WendoFlying() {
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        const Player* p = &g_playerBase[i];
        if (p->charId == CHAR_WENDO && (p->animId == ANIM_FLY_A || p->animId == ANIM_FLY_B))
            return 1;
    }
    return 0;
}

void UpdateLapCounter(int isGameActive) {
    // Element k counts ticks modulo k for k = 1..6, then modulo 8, 16 and 32.
    static const int s_modulus[10] = {1, 1, 2, 3, 4, 5, 6, 8, 16, 32};
    for (int k = 1; k < 10; k++) {
        int v = g_raceOrder[k] + 1;
        g_raceOrder[k] = (v >= 0 && v < s_modulus[k]) ? v : 0;
    }
    g_trackEventActive = g_raceOrder[2];
    g_animFrameCounter = g_raceOrder[7];
    g_collectAnimTimer = g_raceOrder[8];
    g_sfxPhaseCounter = g_raceOrder[9];
    g_randomRingIdx = (g_randomRingIdx + 1) & 0xFF;

    if (isGameActive) {
        if (g_introCountdown <= 0 && g_postRaceCameraMode == 0)
            RunLapClocks();
        UpdateRaceSFX();
        if (!WendoFlying())
            SoundStop(SFX_SLOT_FLYING);
        if (g_sfxCooldownTimer > 0)
            g_sfxCooldownTimer--;
        StepCountdown();
    }

    g_ringAnimFrame = (g_ringAnimFrame + 1) & 15;
    g_emeraldAnimFrame1 = (g_emeraldAnimFrame1 + 1) & 7;
    g_itemEffectAnimPhase = (g_itemEffectAnimPhase + 1) & 7;
    g_totalFrames++;
}

// ---- Finish line ----

static int64_t BoundaryUnits(int32_t v) {
    if (v > BOUNDARY_UNIT_LIMIT)
        v = BOUNDARY_UNIT_LIMIT;
    if (v < -BOUNDARY_UNIT_LIMIT)
        v = -BOUNDARY_UNIT_LIMIT;
    return static_cast<int64_t>(v) * 4096;
}

// Which side of the finish line and of its two side lines a position lies on (3 bits).
static int SectorCode(int32_t posX, int32_t posZ) {
    const int32_t* w = g_trackBoundaryWaypoints;
    int64_t px[4], pz[4];
    for (int k = 0; k < 4; k++) {
        px[k] = BoundaryUnits(w[3 * k]);
        pz[k] = BoundaryUnits(w[3 * k + 2]);
    }
    int64_t x = posX, z = posZ;
    int s = 0;
    if ((x - px[0]) * (pz[1] - pz[0]) >= (px[1] - px[0]) * (z - pz[0]))
        s |= 1;
    if ((pz[2] - pz[1]) * (x - px[1]) >= (px[2] - px[1]) * (z - pz[1]))
        s |= 2;
    if ((x - px[3]) * (pz[0] - pz[3]) >= (z - pz[3]) * (px[0] - px[3]))
        s |= 4;
    return s;
}

static int LineEvaluated(const Player* p) {
    if (g_trackId == TRACK_TORVEN_CITY)
        return !(p->posY >= CITY_GATE_TOP && p->posY <= -1);
    if (g_trackId == TRACK_GLIMAR_EMERALD)
        return !(p->posY >= EMERALD_GATE_TOP && p->posY <= -1);
    return 1;
}

static void ClearLapFlags(Player* p) {
    p->lap1Time = LapTimeValue(p->lap1Time);
    p->lap2Time = LapTimeValue(p->lap2Time);
    p->lap3Time = LapTimeValue(p->lap3Time);
}

// Best-lap records of the laps run so far; plays the fanfare on a new best.
static void RecordBestLaps(Player* p, int lapsDone) {
    int32_t* laps[3] = {&p->lap1Time, &p->lap2Time, &p->lap3Time};
    int previouslyFlagged = 0;
    for (int k = 0; k < 3; k++) {
        if (static_cast<uint32_t>(*laps[k]) > LAP_TIME_MASK) {
            *laps[k] = LapTimeValue(*laps[k]);
            previouslyFlagged = k + 1;
        }
    }
    int c = p->charId;
    int charKnown = c >= 0 && c < CHAR_COUNT;
    int best = 0;
    for (int k = lapsDone; k >= 1; k--) {
        int t = LapTimeValue(*laps[k - 1]);
        if (t <= g_bestOverallLap)
            g_bestOverallLap = t;
        if (charKnown && t <= g_checkpointB[c]) {
            g_checkpointB[c] = t;
            *laps[k - 1] = static_cast<int32_t>(static_cast<uint32_t>(*laps[k - 1]) | LAP_FLAG_BEST);
            best = k;
        }
    }
    if (best && best != previouslyFlagged && g_demoMode != DEMO_TITLE)
        PlaySoundEffect(SFX_NEW_BEST_LAP, 0, 0);
    if (best && g_raceType == RACE_MULTIPLAYER) {
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
            Player* other = &g_playerBase[i];
            if (other != p && other->charId == p->charId)
                ClearLapFlags(other);
        }
    }
}

static void CompleteLap(Player* p) {
    p->lapsCompleted++;
    int lapsDone = p->lapsCompleted;
    if (PlayerIndex(p) == 0 || g_raceType == RACE_MULTIPLAYER)
        RecordBestLaps(p, lapsDone > 3 ? 3 : lapsDone);
    if (lapsDone == RACE_LAP_COUNT) {
        // Finishers rank above every racer still on the course, earlier ones first.
        p->trackProgress = static_cast<int32_t>(~static_cast<uint32_t>(g_finishOrderCounter));
        g_finishOrderCounter++;
    }
}

void UpdatePlayerLapSector(Player* p) {
    if (!p || !g_trackBoundaryWaypoints || g_trackBoundaryCount < 4)
        return;
    int s = SectorCode(p->posX, p->posZ);
    if (g_raceSubMode == SUBMODE_REVERSE) {
        if (s == SECTOR_PAST)
            s = SECTOR_BEFORE;
        else if (s == SECTOR_BEFORE)
            s = SECTOR_PAST;
    }
    if (LineEvaluated(p)) {
        if (s == SECTOR_BEFORE && p->lapSector == SECTOR_PAST) {
            p->lapCrossFlag = 1;   // crossed backwards: the next forward crossing only undoes it
        } else if (s == SECTOR_PAST && p->lapSector == SECTOR_BEFORE) {
            if (p->lapCrossFlag != 0)
                p->lapCrossFlag = 0;
            else if (p->lapsCompleted < RACE_LAP_COUNT)
                CompleteLap(p);
        }
    }
    p->lapSector = static_cast<int16_t>(s);
}

// ---- Race positions ----

// How far along the spline segment from point b to point c the racer is, as a share of
// the part of the progress below the spline index: the segment's squared length less the
// racer's squared distance still to go to c, over the squared length (0 when further).
static uint32_t WithinSegment(const int32_t* wp, int b, int c, const Player* p) {
    int64_t rx = p->posX >> 12;
    int64_t rz = p->posZ >> 12;
    const int32_t* pb = wp + 3 * b;
    const int32_t* pc = wp + 3 * c;
    uint64_t length = ClampedSquare(static_cast<int64_t>(pc[0]) - pb[0]) + ClampedSquare(static_cast<int64_t>(pc[2]) - pb[2]);
    uint64_t toGo = ClampedSquare(pc[0] - rx) + ClampedSquare(pc[2] - rz);
    if (length == 0 || toGo >= length)
        return 0;
    uint64_t along = length - toGo;
    while (length > (UINT64_C(1) << 40)) {   // keeps along * PROGRESS_WITHIN_MAX in 64 bits
        length >>= 1;
        along >>= 1;
    }
    return static_cast<uint32_t>(along * PROGRESS_WITHIN_MAX / length);
}

static void SortPositions(int n) {
    uint32_t progress[PLAYER_RACE_SLOTS];
    int index[PLAYER_RACE_SLOTS];
    for (int i = 0; i < n; i++) {
        progress[i] = static_cast<uint32_t>(g_playerBase[i].trackProgress);
        index[i] = i;
    }
    // Equal progress changes places on every pass, as racers have always been ranked.
    for (int pass = n - 1; pass >= 1; pass--) {
        for (int j = 0; j < pass; j++) {
            if (progress[j + 1] >= progress[j]) {
                uint32_t tp = progress[j];
                progress[j] = progress[j + 1];
                progress[j + 1] = tp;
                int ti = index[j];
                index[j] = index[j + 1];
                index[j + 1] = ti;
            }
        }
    }
    for (int j = 0; j < n; j++)
        g_playerBase[index[j]].racePosition = static_cast<int16_t>(j + 1);
}

static void MeasureProgress(Player* p, int idx, int w) {
    const int32_t* wp = g_splineWaypoints;
    int b = FindNearestWaypoint(wp, p->posX >> 12, -(p->posY >> 12), p->posZ >> 12, w);
    int c = b + 1 < w ? b + 1 : 0;   // the last point leads back to the first
    int simulated = net_should_run_physics(idx);
    int lapTerm = p->lapsCompleted - (simulated ? p->lapCrossFlag : 0);
    uint32_t index = static_cast<uint32_t>(static_cast<int64_t>(w) * lapTerm + b);
    uint32_t progress = WithinSegment(wp, b, c, p) + (index << PROGRESS_INDEX_SHIFT);

    if (!IsNetworkRace() && w > 10) {
        // The nearest point jumped across the end of the list: keep the lap count in step.
        const int64_t span = static_cast<int64_t>(w - 10) << PROGRESS_INDEX_SHIFT;
        const uint32_t lap = static_cast<uint32_t>(w) << PROGRESS_INDEX_SHIFT;
        uint32_t prev = static_cast<uint32_t>(p->trackProgress);
        if (static_cast<int32_t>(progress - prev) > span)
            progress -= lap;
        if (static_cast<int32_t>(progress - prev) < -span)
            progress += lap;
    }

    if (simulated && p->lapsCompleted == 0 && p->lapCrossFlag)
        progress = 0;   // still behind the start line
    else if (progress > static_cast<uint32_t>(p->progressHighWater))
        p->progressHighWater = static_cast<int32_t>(progress);
    p->trackProgress = static_cast<int32_t>(progress);
}

void ComputeRacePositions(int n) {
    if (g_postRaceCameraMode != 0 || NetRaceResultFinal())
        return;
    if (n < 1 || n > PLAYER_RACE_SLOTS)
        return;
    int w = SplineCount();
    if (w <= 0)
        return;
    int idx = g_raceOrder[n];
    if (idx < 0 || idx >= n)
        return;
    Player* p = &g_playerBase[idx];
    // A finisher keeps its finishing rank; the others are still ranked on its turn.
    if (p->lapsCompleted < RACE_LAP_COUNT)
        MeasureProgress(p, idx, w);
    if (g_raceOrder[n] == 0)
        SortPositions(n);
}

// ---- Race completion ----

void CheckRaceCompletion() {
    int humans = HumanRacers();
    if (g_raceSubMode == SUBMODE_TAG) {
        if (g_p1CollectionCount > 3)
            g_playerBase[0].lapsCompleted = RACE_LAP_COUNT;
    } else if (g_raceSubMode == SUBMODE_BALLOON) {
        for (int i = 0; i < humans; i++)
            if (g_playerBase[i].collisionCount >= 5)
                g_playerBase[i].lapsCompleted = RACE_LAP_COUNT;
    }

    int mult = RaceSpeedMult();
    if (g_raceFinished == RACE_FINISH_NONE && g_postRaceCameraMode == 0) {
        int code = RACE_FINISH_NONE;
        for (int i = 0; i < humans; i++)
            if (g_playerBase[i].lapsCompleted >= RACE_LAP_COUNT)
                code = RACE_FINISH_HUMAN;
        if (g_raceType == RACE_CHAMPIONSHIP && g_playerBase[1].lapsCompleted >= RACE_LAP_COUNT)
            code = RACE_FINISH_HUMAN;
        if (static_cast<int64_t>(RaceTime(&g_playerBase[0])) > static_cast<int64_t>(RACE_TIME_LIMIT_SECONDS) * mult)
            code = RACE_FINISH_LIMIT;
        if (g_finishOrderCounter >= 4)
            code = RACE_FINISH_LIMIT;
        if (g_demoMode != DEMO_NONE && (g_inputBits & 0x08))
            code = RACE_FINISH_DEMO_LEFT;
        if (code != RACE_FINISH_NONE) {
            g_raceFinished = code;
            StartFadeOut(16);
            if (g_raceSubMode == SUBMODE_NORMAL && g_demoMode == DEMO_NONE && !IsNetworkRace() &&
                (g_raceType == RACE_GP || g_raceType == RACE_MULTIPLAYER))
                SaveReplayLog();
        }
    }

    if (g_postRaceCameraMode == POST_RACE_CAMERA_SECONDS * mult) {
        g_raceFinished = RACE_FINISH_CAMERA_DONE;
        StartFadeOut(16);
    }
    if (g_postRaceCameraMode != 0) {
        g_postRaceCameraMode++;
        g_orbitAngle = (g_orbitAngle + 16384 / (35 * mult)) & ANGLE_MASK;
    }

    if (g_introCountdown == 60) {
        // From here on the race is a function of its inputs alone.
        for (int k = 1; k < 10; k++)
            g_raceOrder[k] = 0;
        g_sfxPhaseCounter = 0;
        g_trackEventActive = 0;
        g_animFrameCounter = 0;
        g_collectAnimTimer = 0;
        ResetRandomStream();
        ResetRaceObjectsForStart();
        g_totalFrames = 150;
    }
}
