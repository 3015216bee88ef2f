// Character models and lighting tables.
#include "model_load.h"

void LoadCharacterModels() {
}

void LoadCharacterGouraudTables() {
}

void TintCharacterGouraudTables(int r, int g, int b) {
    (void)r;
    (void)g;
    (void)b;
}

void FillVertexColorsByDepth(int r1, int g1, int b1, int r2, int g2, int b2) {
    (void)r1;
    (void)g1;
    (void)b1;
    (void)r2;
    (void)g2;
    (void)b2;
}
