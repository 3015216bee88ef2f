// View matrices of a render camera: the 12-bit integer matrix every renderer uses and its
// floating-point twin for the sky and ground-plane renderers.
#pragma once

struct RenderCamera;

// Selects the record the two builders fill.
void SetCameraStructPtr(RenderCamera* cam);
// Integer matrix from the record's yaw (elevation) and pitch (negated heading).
void BuildViewMatrix();
// Float matrix from yawFloat and pitchFloat.
void BuildD3DViewMatrix();
