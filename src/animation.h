// Character animation streams and per-racer animation state.
#pragma once

void LoadCharacterAnimations();
void InitAnimData();
