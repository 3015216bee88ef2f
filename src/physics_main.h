// Human control physics: one tick of a racer's input word.
#pragma once

#include <cstdint>

struct Player;

// Race frame: heading, speeds and horizontal move of a human racer or the ghost.
void UpdateHumanPlayerPhysics(Player* p_player, uint16_t input);
