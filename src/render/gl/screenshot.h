// Screenshots: F12 asks for one; the frame is saved as a PNG just before the buffer swap.
#pragma once

// Asks for a screenshot at the next flip (F12 in the event pump does the same).
void Screenshot_Request();
// Called by FlipD3D before the swap: reads the back buffer and writes
// "./SCREENSHOTS/SHOTnnnn.PNG" (next free number) when a shot was requested.
void Screenshot_SaveIfRequested();
// Writes the back buffer now; returns 1 and the file name on success.
int Screenshot_Save(char* nameOut, int nameSize);
// Writes the back buffer to the given file as a PNG now; 1 on success.
int Screenshot_SaveToFile(const char* path);
