// Weather particle records and their draws: rain and snow around each camera, and the ambient
// particles of the tracks and the title screen, as camera-facing quads.
#include "render/particle_draw.h"

#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"
#include "render/render_char_sprites.h"
#include "render/render_scene.h"

PrecipParticle g_precipParticles[PRECIP_PARTICLE_COUNT];
// Viewport v draws entries g_precipVpRange[v] up to but not including g_precipVpRange[v + 1]; as
// initialised, viewport 0 owns all 128 particles and viewports 1 to 3 own the empty range
// 128..128.
int g_precipVpRange[5] = {0, PRECIP_PARTICLE_COUNT, PRECIP_PARTICLE_COUNT, PRECIP_PARTICLE_COUNT,
                          PRECIP_PARTICLE_COUNT};
OtherParticle g_particleArray[OTHER_PARTICLE_COUNT];
int g_nextParticleSlot = 0;
int g_particleSlotB = 0;
int32_t g_renderStateBlock[RIPPLE_SLOT_COUNT];
int32_t g_particleAge[RIPPLE_SLOT_COUNT];
int32_t g_particleMaxAge[RIPPLE_SLOT_COUNT + 1];
int32_t g_particleOwner[RIPPLE_SLOT_COUNT];
int32_t g_particleSlots[RIPPLE_SLOT_COUNT][8];

namespace {

// Camera-space point and screen rectangle of a particle at (x, y, z) in 1/256 units; 0 when
// it is outside the depth range (the rectangle is then not computed).
int ProjectParticle(int32_t x, int32_t y, int32_t z, int64_t cam[3]) {
    // Positions drop from 1/256 units to units with >> 8 before the integer camera position is
    // subtracted, and SpriteToCamera then turns the offset into camera space.
    SpriteToCamera((x >> 8) - static_cast<int64_t>(g_camIntX), (y >> 8) - static_cast<int64_t>(g_camIntY),
                   (z >> 8) - static_cast<int64_t>(g_camIntZ), cam);
    // Visible depth runs from 1 to SpriteFarTimes8, which is 88064 when no far clip is set.
    return cam[2] >= 1 && cam[2] <= SpriteFarTimes8();
}

bool OrdinaryTimeAttack() {
    return g_raceType == RACE_TIMEATTACK && (g_raceSubMode == SUBMODE_NORMAL || g_raceSubMode == SUBMODE_REVERSE);
}

}  // namespace

void DrawSnowParticlesGate(int viewport) {
    if (g_trackId == TRACK_GLIMAR_EMERALD || OrdinaryTimeAttack() || g_weatherType == WEATHER_CLEAR)
        return;
    DrawSnowParticles(viewport);
}

void DrawSnowParticles(int viewport) {
    if (!SpritePageReady(g_tpageCharBase))
        return;
    int first = 0, last = PRECIP_PARTICLE_COUNT;
    // In a network game all 128 particles are drawn whatever the viewport; otherwise only the
    // viewport's own range is drawn, clamped to the array, and a viewport outside 0..3 draws
    // nothing.
    if (!(g_isNetworkGame || g_netSessionActive)) {
        if (viewport < 0 || viewport > 3)
            return;
        first = g_precipVpRange[viewport];
        last = g_precipVpRange[viewport + 1];
        first = first < 0 ? 0 : first;
        last = last > PRECIP_PARTICLE_COUNT ? PRECIP_PARTICLE_COUNT : last;
    }
    float farF = SpriteFar();
    // Additive blend with depth writes off for the whole pass; the pop at the end restores the
    // caller's state.
    R_PushState();
    R_SetBlendMode(R_BLEND_ADDITIVE);
    R_SetDepthWrite(0);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetTexture(g_tpageCharBase);
    for (int i = first; i < last; i++) {
        PrecipParticle& p = g_precipParticles[i];
        // state is cleared for each particle in the range before any test, so afterwards it reads
        // 1 only when this draw found the particle inside the depth range, even if it was then off
        // screen or fogged out.
        p.state = 0;
        if (p.posY < 0)
            continue;
        int64_t cam[3];
        if (!ProjectParticle(p.posX, p.posY, p.posZ, cam))
            continue;
        p.state = 1;
        float rect[4];
        if (!SpriteScreenRect(cam, cam[2], p.sizeW, p.sizeH, rect))
            continue;
        // f is depth over the far distance. Particles beyond 0.9 are skipped, up to 0.7 they get
        // alpha 192, and in between SpriteFogAlpha fades them: f = 0.8 gives |(0.8 - 0.9) * 1275|
        // = 127.
        float f = static_cast<float>(cam[2]) / farF;
        if (f > 0.9f)
            continue;
        int a = SpriteFogAlpha(f, 192, 1275.0);
        if (a == 0)
            continue;
        SpriteDrawTexels(rect, f, 1.0f / static_cast<float>(cam[2]), static_cast<uint32_t>(a), p.uvBaseX, p.uvBaseY,
                         p.frameW, p.frameH);
    }
    R_PopState();
}

void DrawOtherParticles() {
    // With no far clip set, farF stays 0 and every particle gets the fixed depth value 0.5 below.
    float farF = g_farClipFloat > 0.0f ? g_farClipFloat : 0.0f;
    R_SetTexEnv(R_TEXENV_MODULATE);
    for (int i = 0; i < OTHER_PARTICLE_COUNT; i++) {
        const OtherParticle& p = g_particleArray[i];
        if (!p.active || !p.lifetime || !SpritePageReady(p.tpage))
            continue;
        int64_t cam[3];
        float rect[4];
        if (!ProjectParticle(p.posX, p.posY, p.posZ, cam) || !SpriteScreenRect(cam, cam[2], p.width, p.height, rect))
            continue;
        uint32_t alpha = 255;
        // Alpha blending gets alpha 128 or 255 by bit 4. Blend mode and texture are set for each
        // particle, with no push or pop, and alpha blending is set again after the loop.
        if (p.flags & 0x20) {
            R_SetBlendMode(R_BLEND_ADDITIVE);
        } else {
            R_SetBlendMode(R_BLEND_ALPHA);
            alpha = (p.flags & 0x10) ? 128 : 255;
        }
        R_SetTexture(p.tpage);
        float sz = farF > 0.0f ? static_cast<float>(cam[2]) / farF : 0.5f;
        // uvStep serves as both texel width and height, so the sprite reads a square cell at (uvX,
        // uvY).
        SpriteDrawTexels(rect, sz, 1.0f / static_cast<float>(cam[2]), alpha, p.uvX, p.uvY, p.uvStep, p.uvStep);
    }
    R_SetBlendMode(R_BLEND_ALPHA);
}
