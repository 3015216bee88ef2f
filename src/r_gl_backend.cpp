// Immediate-mode render backend over OpenGL.
#include "r_gl_backend.h"

#include "platform/platform.h"

void BeginFrame() {
}

void EndFrame() {
}

void FlipD3D() {
    platform_gl_swap();
}
