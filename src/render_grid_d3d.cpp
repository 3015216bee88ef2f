// Playfield ground-plane grid.
#include "render_grid_d3d.h"

void BuildGridUVTable() {
}

void UpdatePlayfieldGridPositions() {
}
