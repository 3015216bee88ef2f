// The environment-mapped 3D logo.
#pragma once

// Demo frames and the title: the logo model at an offset and rotation.
void RenderEnvMappedModel3D(int xOff, int yOff, int zBase, int rotA, int rotB, int rotC, int modelIdx,
                            int zNearBias);
