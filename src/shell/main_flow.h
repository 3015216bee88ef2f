// The outer loop: which screen follows which, and the races between them.
#pragma once

#include <cstdint>

#include "ui/flow_screens.h"

// Runs screens and races until the program ends; returns the exit status.
int RunMainFlow();
// FNV-1a 64 of the five racers' records (without the HUD's wrong-way fields): one number
// that tells two races apart.
uint64_t RaceStateHash();

// 1 after the emerald screen was shown in this grand prix (cleared at race start outside demos).
extern int g_savedDemoMode;
// Racer 0's grand-prix place, kept across the rival race.
extern int g_specialRacePlacement;

// The screens the flow runs, as its test hook names them.
enum FlowScreen {
    FLOW_SCREEN_VAMO_LOGO = 1,
    FLOW_SCREEN_QM_LOGO,
    FLOW_SCREEN_TITLE,
    FLOW_SCREEN_MAIN_MENU,
    FLOW_SCREEN_TIME_ATTACK_MODE,
    FLOW_SCREEN_MULTIPLAYER,
    FLOW_SCREEN_MULTI_MODE,
    FLOW_SCREEN_CHARACTER,
    FLOW_SCREEN_COURSE,
    FLOW_SCREEN_NETWORK,
    FLOW_SCREEN_NETWORK_AGAIN,
    FLOW_SCREEN_OPTIONS,
    FLOW_SCREEN_LOAD_SAVE,
    FLOW_SCREEN_TIME_RANKING,
    FLOW_SCREEN_RESULTS,
    FLOW_SCREEN_CREDITS,
    FLOW_SCREEN_EMERALDS
};
#define FLOW_RUN_SCREEN (-1000000)

// Test-only: asked before each screen (arg: the results screen's type); a result code
// replaces the screen, FLOW_RUN_SCREEN runs it. Null in the game.
extern int (*g_flowScreenHook)(int screen, int arg);
// Test-only: told before each race the flow runs (RaceEntry). Null in the game.
extern void (*g_flowRaceHook)(int entry);
