// Stands in for the playfield ground-plane grid until it is built: no ground plane is drawn.
#include "render/render_grid_d3d.h"

void BuildGridUVTable() {
}

void UpdatePlayfieldGridPositions() {
}

void RenderPlayfieldGridD3D(float*, float*, RenderCamera*) {
}
