// Music played as numbered CD tracks.
#pragma once

// Start-up: open the music player.
void InitCDPlayer();
// Main flow: music state at the start of the attract cycle.
void InitCD();
// Stops the music.
void StopCD();
// Shutdown: close the music player.
void CloseCDDevice();
