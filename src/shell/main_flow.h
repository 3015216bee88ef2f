// The outer loop: which screen follows which, and the races between them.
#pragma once

#include <cstdint>

// Runs screens and races until the program ends; returns the exit status.
int RunMainFlow();
// FNV-1a 64 of the five racers' records: one number that tells two races apart.
uint64_t RaceStateHash();
// Menu scene, pages and music state for the front end (after a race is left).
void InitOptionStuff();
// 1 after the emerald screen was shown in this grand prix (cleared at race start outside demos).
extern int g_savedDemoMode;
