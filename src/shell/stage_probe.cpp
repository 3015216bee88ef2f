// The --quit-at measurement: when the wanted stage's first frame has been shown, the time,
// then after the stay the CPU used and the peak memory, on standard error; then the game quits.
#include "shell/stage_probe.h"

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/input_words.h"
#include "platform/platform.h"
#include "shell/main_flow.h"
#include "ui/frontend.h"

static int s_stage = STAGE_NONE;
static int s_staySeconds = 0;
static int s_screen = 0;
static int s_inRace = 0;
static int s_reached = 0;
static double s_reachedMs = 0;
static double s_cpuAtReachMs = 0;

static const char* const kStageNames[] = {"", "first-frame", "title", "menu", "race"};

static double MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// User and system time of every thread of the process (the mixer's and the driver's too).
static double CpuMs() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

static long PeakRssKb() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int StageProbeParse(const char* arg) {
    for (int st = STAGE_FIRST_FRAME; st <= STAGE_RACE; st++) {
        size_t n = strlen(kStageNames[st]);
        if (strncmp(arg, kStageNames[st], n) != 0)
            continue;
        const char* rest = arg + n;
        int stay = 0;
        if (*rest == '+') {
            char* end = nullptr;
            long v = strtol(rest + 1, &end, 10);
            if (end == rest + 1 || *end || v < 0 || v > 600)
                return 0;
            stay = static_cast<int>(v);
        } else if (*rest) {
            continue;
        }
        s_stage = st;
        s_staySeconds = stay;
        return 1;
    }
    return 0;
}

void StageProbeClear() {
    s_stage = STAGE_NONE;
    s_staySeconds = 0;
}

int StageProbeActive() {
    return s_stage != STAGE_NONE;
}

static int StageOfScreen(int screen) {
    if (s_inRace)
        return STAGE_RACE;
    switch (screen) {
    case FLOW_SCREEN_VAMO_LOGO: return STAGE_FIRST_FRAME;
    case FLOW_SCREEN_TITLE: return STAGE_TITLE;
    case FLOW_SCREEN_MAIN_MENU: return STAGE_MENU;
    default: return STAGE_NONE;
    }
}

// The way to the main menu: Start at the title once it takes input, on every other frame so
// that each press is a new one.
static void PressStartAtTitle(int frame) {
    if (s_stage == STAGE_MENU && s_screen == FLOW_SCREEN_TITLE && ScreenInputAllowed() && (frame & 1))
        g_inputBits |= MENU_START;
}

static void AfterSwap() {
    double now = MonotonicMs();
    if (!s_reached) {
        if (StageOfScreen(s_screen) != s_stage)
            return;
        s_reached = 1;
        s_reachedMs = now;
        s_cpuAtReachMs = CpuMs();
        fprintf(stderr, "quit-at %s: shown at monotonic %.1f ms, cpu %.0f ms, peak rss %ld kB\n",
                kStageNames[s_stage], now, s_cpuAtReachMs, PeakRssKb());
    }
    double stayed = now - s_reachedMs;
    if (stayed < s_staySeconds * 1000.0)
        return;
    if (s_staySeconds > 0) {
        double cpu = CpuMs() - s_cpuAtReachMs;
        fprintf(stderr, "quit-at %s: stayed %.2f s, cpu %.2f s (%.1f%% of one core), peak rss %ld kB\n",
                kStageNames[s_stage], stayed / 1000.0, cpu / 1000.0, stayed > 0 ? 100.0 * cpu / stayed : 0.0,
                PeakRssKb());
    }
    exit(0);
}

void StageProbeStart() {
    if (s_stage == STAGE_NONE)
        return;
    platform_set_after_swap_hook(AfterSwap);
    if (s_stage == STAGE_MENU)
        g_screenInputHook = PressStartAtTitle;
}

void StageProbeScreen(int flowScreen) {
    s_screen = flowScreen;
}

void StageProbeRace(int running) {
    s_inRace = running;
}
