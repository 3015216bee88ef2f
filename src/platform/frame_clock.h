// The 30-frames-per-second cap shared by the race loop and every front-end screen.
#pragma once

extern int g_currentTime;   // clock reading at the start of the frame (ms)
extern int g_currentFPS;    // 30 after every frame-cap wait

// The frame cap's clock; tests replace these (defaults: the platform clock and sleep).
extern unsigned (*g_frameClockNow)();
extern void (*g_frameClockSleep)(int ms);

// Waits until at least 33 ms have passed since g_currentTime, pumping events.
void WaitForFrameCap();
