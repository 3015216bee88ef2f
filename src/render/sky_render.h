// Sky, panorama strips and the water band of each viewport.
#pragma once

struct RenderCamera;

// Panorama widths of the level (texels).
extern int g_parallaxWidth, g_parallaxWidthDouble;
// Sky and ground plane: four corner records (12 floats) per viewport.
extern float g_playfieldVertices[4 * 48];

// Race frame, per viewport before anything else: the sky and ground corners for the camera.
void ComputeParallaxAndPlayfieldState(int vpIdx, RenderCamera* cam);
void RenderParallaxStripsD3D(int vpIdx);
void RenderWaterReflectionD3D(int vpIdx);
