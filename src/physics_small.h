// Racer-to-racer collision.
#pragma once

struct Player;

// Race frame: swept collision of two racers.
void SweepPlayerCollision(Player* a, Player* b);
