// Playfield ground-plane grid.
#include "render/render_grid_d3d.h"

void BuildGridUVTable() {
}

void UpdatePlayfieldGridPositions() {
}
