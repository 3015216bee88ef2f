// The pause menu of local races: continue, restart, quit.
#pragma once

// Once per frame while paused (input step): 0 while open, else the entry + 1
// (1 continue, 2 restart, 3 quit).
int RunPauseMenu();
// Selection, hold flag and frame counter back to 0.
void ResetPauseMenuState();
int GetPauseMenuSelection();
int GetPauseMenuAnimCounter();
// End of the race frame: the menu while paused, the demo sign in demos.
void DrawPauseOverlay();
