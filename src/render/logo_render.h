// The environment-mapped 3D logo: seven built-in models (a ring and the letters of the
// game's name) drawn with a sphere-mapped reflection of the environment page.
#pragma once

#define ENV_LOGO_MODELS 7

// Demo frames and the title: the logo model at an offset and rotation (12-bit angles).
// Nothing unless the environment page (g_tpageParallax2) is ready.
void RenderEnvMappedModel3D(int xOff, int yOff, int zBase, int rotA, int rotB, int rotC, int modelIdx,
                            int zNearBias);
// Triangle and vertex counts of a built-in model (0 outside 0-6); tests and tools.
int EnvModelTriangleCount(int modelIdx);
int EnvModelVertexCount(int modelIdx);
// The texture coordinates (texels of the 128 x 128 map) of a unit normal and view direction
// (both scaled to 4096): the sphere-mapped reflection, or the rim when the surface faces away.
void EnvMapReflectUV(const int n[3], const int v[3], float* u, float* vOut);
