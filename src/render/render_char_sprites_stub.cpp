// Stands in for the balloon set of the balloon race until it is built: no balloons are drawn.
#include "render/render_char_sprites.h"

void AnimateBalloons() {
    // no balloon records yet
}
