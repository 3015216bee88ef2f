// Character models and lighting tables.
#pragma once

void LoadCharacterModels();
void LoadCharacterGouraudTables();
void TintCharacterGouraudTables(int r, int g, int b);
// The two menu lighting ramps.
void FillVertexColorsByDepth(int r1, int g1, int b1, int r2, int g2, int b2);
