// Playfield ground-plane grid.
#pragma once

// Start-up: the grid's texture coordinate table.
void BuildGridUVTable();
// Race frame: the playfield grid corners of every viewport.
void UpdatePlayfieldGridPositions();

struct RenderCamera;
// Race frame: the ground plane of a viewport between its base and upper corner records.
void RenderPlayfieldGridD3D(float* baseVerts, float* upperVerts, RenderCamera* vpConfig);
