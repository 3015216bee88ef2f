// The orderly exit taken when the player chooses "quit".
#pragma once

// Stops music, saves settings and controller maps, closes devices, then exit(0).
// A second call returns at once.
void Shutdown();
void QuitKelvax();
