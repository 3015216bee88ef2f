// Character animation streams and per-racer animation state.
#include "animation.h"

void LoadCharacterAnimations() {
}

void InitAnimData() {
}
