// Sound effects on SDL_mixer's channels.
#pragma once

// Start-up: open the effect mixer and load every effect.
void InitDirectSound();
// Shutdown: stop and release the effects.
void CloseDirectSound();
