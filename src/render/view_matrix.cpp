// View matrices of a render camera.
#include "render/view_matrix.h"

#include <cmath>

#include "render/camera.h"
#include "core/kelvax_globals.h"
#include "core/util.h"

static RenderCamera* s_matrixCam = nullptr;

void SetCameraStructPtr(RenderCamera* cam) {
    s_matrixCam = cam;
}

// Row-major: row 0 (cos A, sin A sin E, -sin A cos E), row 1 (0, cos E, sin E),
// row 2 (sin A, -cos A sin E, cos A cos E). Mirror mode flips camera x.
void BuildViewMatrix() {
    RenderCamera* c = s_matrixCam;
    if (!c)
        return;
    int e = c->yaw & ANGLE_MASK;
    int a = c->pitch & ANGLE_MASK;
    int sE = g_sinTable[e] >> 2, cE = g_cosTable[e] >> 2;
    int sA = g_sinTable[a] >> 2, cA = g_cosTable[a] >> 2;
    int* m = c->viewMtx;
    m[0] = cA;
    m[1] = (sA * sE) >> 12;
    m[2] = -((sA * cE) >> 12);
    m[3] = 0;
    m[4] = cE;
    m[5] = sE;
    m[6] = sA;
    m[7] = -((cA * sE) >> 12);
    m[8] = (cA * cE) >> 12;
    if (g_mirrorMode) {
        m[0] = -m[0];
        m[6] = -m[6];
    }
}

void BuildD3DViewMatrix() {
    RenderCamera* c = s_matrixCam;
    if (!c)
        return;
    float sE = sinf(c->yawFloat), cE = cosf(c->yawFloat);
    float sA = sinf(c->pitchFloat), cA = cosf(c->pitchFloat);
    float* m = c->viewMtxF;
    m[0] = cA;
    m[1] = sA * sE;
    m[2] = -sA * cE;
    m[3] = 0.0f;
    m[4] = cE;
    m[5] = sE;
    m[6] = sA;
    m[7] = -cA * sE;
    m[8] = cA * cE;
    if (g_mirrorMode) {
        m[0] = -m[0];
        m[6] = -m[6];
    }
}
