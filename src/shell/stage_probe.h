// --quit-at: the start-up, front-end and race measurement. The game runs to a stage (the first
// logo frame, the title, the main menu, a race), may stay there for some seconds, prints what it
// took and quits. scripts/measure-frontend.py reads its lines.
#pragma once

// Stages, in the order the game reaches them.
enum {
    STAGE_NONE = 0,
    STAGE_FIRST_FRAME,   // the first logo frame shown
    STAGE_TITLE,         // the title's first frame shown
    STAGE_MENU,          // the main menu's first frame shown (Start is pressed at the title)
    STAGE_RACE,          // a race's first frame shown (--race N starts one at once)
};

// Parses "first-frame", "title", "menu" or "race", each with an optional "+SECONDS" (0-600) to stay
// there. 1 when it is one of these; 0 otherwise. Called by the command line parser.
int StageProbeParse(const char* arg);
// No stage: the command line parser starts from here on every run.
void StageProbeClear();
// Nonzero when --quit-at was given.
int StageProbeActive();
// Starts watching the frames shown. Called once by start-up after the window opens.
void StageProbeStart();
// The flow's dispatcher names each screen before it runs (FLOW_SCREEN_*).
void StageProbeScreen(int flowScreen);
// The race loop says when a race starts (1) and ends (0).
void StageProbeRace(int running);
