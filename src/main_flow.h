// The outer loop: which screen follows which, and the races between them.
#pragma once

// Runs screens and races until the program ends; returns the exit status.
int RunMainFlow();
// Menu scene, pages and music state for the front end (after a race is left).
void InitOptionStuff();
// 1 after the emerald screen was shown in this grand prix (cleared at race start outside demos).
extern int g_savedDemoMode;
