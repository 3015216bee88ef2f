// Stands in for the positional race sound until it is built: only one-shot effects play.
#include "sound/sound.h"

void UpdateRaceSFX() {
}

void StopAmbientSounds() {
}
