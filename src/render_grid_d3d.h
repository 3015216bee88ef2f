// Playfield ground-plane grid.
#pragma once

// Start-up: the grid's texture coordinate table.
void BuildGridUVTable();
