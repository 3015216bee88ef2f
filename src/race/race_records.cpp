// The progress a finished race earns: records, counters and unlocks.
#include "race/race_records.h"

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "persist/progress.h"
#include "race/race_timing.h"

// Filled for at most four human racers, so lap slots 12..14 and the fifth total are never written
// by this file.
int32_t g_racePointsLaps[15];
int32_t g_racePointsTotal[5];
// Cleared at the start of every CalculateChampionshipPoints call and raised only by
// OfferGlobalRecords; records set in the character rows never raise it.
int32_t g_gpBestChanged[4];
int32_t g_gpBeatAllFlag = 0;
// Recomputed after the unlocks on each call that has racers, so a win that opens the last
// character already counts in the same race.
int32_t g_gpResultFlag = 0;

// Which records a race may set.
enum RecordKind {
    KIND_NONE,
    KIND_ORDINARY,     // three-lap races: grand prix, multiplayer, one-on-one
    KIND_BALLOON,
    KIND_TAG,
    KIND_TA_NORMAL,
    KIND_TA_REVERSE
};

// The tests run in order. A normal-submode race of the three ordinary types matches first, balloon
// and tag match whatever the race type, and time attack counts only in normal or reverse submode.
// A multiplayer race in reverse submode falls through every test to KIND_NONE and sets no record.
static int RaceRecordKind() {
    int ordinaryType = g_raceType == RACE_GP || g_raceType == RACE_MULTIPLAYER || g_raceType == RACE_CHAMPIONSHIP;
    if (g_raceSubMode == SUBMODE_NORMAL && ordinaryType)
        return KIND_ORDINARY;
    if (g_raceSubMode == SUBMODE_BALLOON)
        return KIND_BALLOON;
    if (g_raceSubMode == SUBMODE_TAG)
        return KIND_TAG;
    if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_NORMAL)
        return KIND_TA_NORMAL;
    if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE)
        return KIND_TA_REVERSE;
    return KIND_NONE;
}

// A record only ever goes down. 1 when v lowered it.
static int Offer(int word, int32_t v) {
    // The comparison is strict: a time equal to the record leaves it unchanged and reports 0, so a
    // tie never raises g_gpBestChanged.
    if (v < g_saveBlock[word]) {
        g_saveBlock[word] = v;
        return 1;
    }
    return 0;
}

static void CountUp(int word) {
    // Saturates at SAVE_COUNTER_MAX instead of wrapping.
    if (g_saveBlock[word] < SAVE_COUNTER_MAX)
        g_saveBlock[word]++;
}

static int LapsDone(int i) {
    int d = g_playerBase[i].lapsCompleted;
    // With the clamp, the lap loops below run at most RACE_LAP_COUNT times, and a negative count
    // runs them not at all.
    return d < 0 ? 0 : (d > RACE_LAP_COUNT ? RACE_LAP_COUNT : d);
}

static int ValidChar(int c) {
    return c >= 0 && c < CHAR_COUNT;
}

// The global track records (words 23..62) and the race counters.
static void OfferGlobalRecords(int kind, int t, int humans) {
    // A word left at -1 has no record of that kind; balloon and tag have no lap word. counts turns
    // on the multiplayer race counters, and only0 limits the records to racer 0.
    int lapWord = -1, timeWord = -1, counts = 0, only0 = 0;
    switch (kind) {
    case KIND_ORDINARY:
        lapWord = SAVE_WORD_BEST_LAP(t);
        timeWord = SAVE_WORD_RACE_TIME(t);
        counts = 1;
        break;
    case KIND_BALLOON:
        timeWord = SAVE_WORD_BALLOON_TIME(t);
        counts = 1;
        break;
    case KIND_TAG:
        timeWord = SAVE_WORD_TAG_TIME(t);
        only0 = 1;
        break;
    case KIND_TA_NORMAL:
    case KIND_TA_REVERSE: {
        // s selects the reverse set of time-attack words (1) or the normal set (0).
        int s = kind == KIND_TA_REVERSE;
        lapWord = SAVE_WORD_TA_LAP(s, t);
        timeWord = SAVE_WORD_TA_TIME(s, t);
        only0 = 1;
        break;
    }
    default:
        return;
    }
    // Tag and time attack offer racer 0 only; the other kinds offer every human. Each completed
    // lap is offered even in an unfinished race, but the race time and the counters need all laps.
    // Example: in multiplayer, human 1 with two laps done offers g_racePointsLaps[3] and [4] and
    // nothing else.
    for (int i = 0; i < (only0 ? 1 : humans); i++) {
        int d = LapsDone(i);
        int changed = 0;
        if (lapWord >= 0)
            for (int k = 0; k < d; k++)
                changed |= Offer(lapWord, g_racePointsLaps[3 * i + k]);
        if (d == RACE_LAP_COUNT) {
            changed |= Offer(timeWord, g_racePointsTotal[i]);
            if (counts && g_raceType == RACE_MULTIPLAYER) {
                CountUp(SAVE_WORD_MP_RACES(i));
                int c = g_playerBase[i].charId;
                if (ValidChar(c))
                    CountUp(SAVE_WORD_ROW_MP_RACES(c));
            }
        }
        if (changed)
            g_gpBestChanged[i] = 1;
    }
}

// A grand-prix race finished in the first three; a win opens what it opens.
static void ApplyGrandPrixUnlocks(int t) {
    const Player* p0 = &g_playerBase[0];
    // Only a race run to its end can be won: a race cut short earns no place.
    if (g_raceType != RACE_GP || LapsDone(0) != RACE_LAP_COUNT || p0->racePosition < 1 || p0->racePosition > 3)
        return;
    g_gpBeatAllFlag = 1;
    if (p0->racePosition != 1)
        return;
    int c = p0->charId;
    // Only the first win on a track writes state 2, the character's first-win mark and the
    // character's win count; later wins there change none of them. A winner with an invalid
    // character id still marks the track.
    if (g_saveBlock[SAVE_WORD_TRACK_STATE(t)] != 2) {
        g_saveBlock[SAVE_WORD_TRACK_STATE(t)] = 2;
        if (ValidChar(c)) {
            g_saveBlock[SAVE_WORD_GP_FIRST_WIN(t, c)] = 1;
            g_saveBlock[SAVE_WORD_GP_WINS(c)]++;
        }
    }
    // This check follows the track update above, so a win that completes tracks 1..4 raises track
    // 5 to 1 in the same call. Once track 5 is at 2, every grand-prix win sets character 4 to 2.
    if (g_saveBlock[SAVE_WORD_TRACK_STATE(5)] == 2) {
        g_saveBlock[SAVE_WORD_CHAR_STATE(4)] = 2;
    } else if (g_saveBlock[SAVE_WORD_TRACK_STATE(5)] == 0) {
        int all = 1;
        for (int k = 1; k <= 4; k++)
            all &= g_saveBlock[SAVE_WORD_TRACK_STATE(k)] == 2;
        if (all)
            g_saveBlock[SAVE_WORD_TRACK_STATE(5)] = 1;
    }
}

// The record rows of the racers' characters.
static void OfferCharacterRecords(int kind, int t, int humans) {
    // Balloon and tag keep lapCat at -1, so only the finished race time reaches the character row.
    int lapCat = -1, timeCat = -1;
    switch (kind) {
    case KIND_ORDINARY:
        lapCat = REC_BEST_LAP;
        timeCat = REC_RACE_TIME;
        break;
    case KIND_TA_NORMAL:
        lapCat = REC_TA_NORMAL_LAP;
        timeCat = REC_TA_NORMAL_TIME;
        break;
    case KIND_TA_REVERSE:
        lapCat = REC_TA_REVERSE_LAP;
        timeCat = REC_TA_REVERSE_TIME;
        break;
    case KIND_BALLOON:
        timeCat = REC_BALLOON_TIME;
        break;
    case KIND_TAG:
        timeCat = REC_TAG_TIME;
        break;
    default:
        return;
    }
    // Unlike the global records, every human with a valid character is offered here in every kind,
    // tag and time attack included, and nothing raises g_gpBestChanged.
    for (int i = 0; i < humans; i++) {
        int c = g_playerBase[i].charId;
        if (!ValidChar(c))
            continue;
        int d = LapsDone(i);
        if (lapCat >= 0)
            for (int k = 0; k < d; k++)
                Offer(SAVE_WORD_ROW_TIME(c, lapCat, t), g_racePointsLaps[3 * i + k]);
        if (d == RACE_LAP_COUNT)
            Offer(SAVE_WORD_ROW_TIME(c, timeCat, t), g_racePointsTotal[i]);
    }
}

void CalculateChampionshipPoints() {
    // The flags are cleared before the null check, so a call without racers still leaves them at
    // 0.
    for (int i = 0; i < 4; i++)
        g_gpBestChanged[i] = 0;
    g_gpBeatAllFlag = 0;
    if (!g_playerBase)
        return;
    // Computer racers' results are never recorded.
    int humans = g_numViewports < 0 ? 0 : (g_numViewports > 4 ? 4 : g_numViewports);
    // LapTimeValue masks off the flag bits set during the race, such as a best-lap mark, before
    // anything is summed or offered. Example: laps of 1200, 1180 and 1210 give a total of 3590.
    for (int i = 0; i < humans; i++) {
        const Player* p = &g_playerBase[i];
        int32_t laps[3] = {LapTimeValue(p->lap1Time), LapTimeValue(p->lap2Time), LapTimeValue(p->lap3Time)};
        g_racePointsTotal[i] = laps[0] + laps[1] + laps[2];
        for (int k = 0; k < 3; k++)
            g_racePointsLaps[3 * i + k] = laps[k];
    }
    int t = g_trackId;
    // Records and unlocks apply only to track ids in this range; the selectable check below still
    // runs for any track.
    if (t >= TRACK_BALMIR_ISLAND && t <= TRACK_GLIMAR_EMERALD) {
        int kind = RaceRecordKind();
        OfferGlobalRecords(kind, t, humans);
        ApplyGrandPrixUnlocks(t);
        OfferCharacterRecords(kind, t, humans);
    }
    // This runs after the unlocks, so a character opened by this race already counts.
    int allSelectable = 1;
    for (int c = 0; c < CHAR_COUNT; c++)
        allSelectable &= g_saveBlock[SAVE_WORD_CHAR_STATE(c)] == 2;
    g_gpResultFlag = g_raceType == RACE_GP && allSelectable;
}
