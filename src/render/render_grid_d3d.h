// Playfield ground-plane grid.
#pragma once

// Start-up: the grid's texture coordinate table.
void BuildGridUVTable();
// Race frame: the playfield grid corners of every viewport.
void UpdatePlayfieldGridPositions();
