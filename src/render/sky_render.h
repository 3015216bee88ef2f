// Sky, panorama strips and the water band of each viewport.
#pragma once

struct RenderCamera;

// Panorama of the level (set by the level set-up): its length in 1/256 backdrop units, twice
// that, and the strip height in texels.
extern int g_parallaxWidth, g_parallaxWidthDouble;
extern int g_parallaxExtraX;
// Ground plane: four corner records (12 floats, x and z first) per viewport.
extern float g_playfieldVertices[4 * 48];
// Seven ints per viewport: [0] the horizon's screen y, [1] the panorama scroll position
// (piece index * 256 + fraction). Written by ComputeParallaxAndPlayfieldState.
#define PARALLAX_STATE_INTS 7
extern int g_parallaxState[4 * PARALLAX_STATE_INTS];

// Race frame, per viewport before anything else: horizon and panorama scroll for the camera.
void ComputeParallaxAndPlayfieldState(int vpIdx, RenderCamera* cam);
// The flat sky above the panorama and the panorama strip on the horizon.
void RenderParallaxStripsD3D(int vpIdx);
// The rippling mirror image of the panorama below the horizon (when g_d3dSurfaceMode is 4).
void RenderWaterReflectionD3D(int vpIdx);
void RenderWaterBandSWRipple(int vpIdx);
