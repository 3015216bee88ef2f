// Human control physics: one tick of a racer's input word.
#include "physics_main.h"

void UpdateHumanPlayerPhysics(Player*, uint16_t) {
}
