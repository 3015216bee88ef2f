// Particle records of the weather (rain, snow, water ripples, the tracks' swarms, steam and
// sparkles) and their camera-facing draws. The weather module (level) moves them; the race
// frame draws them, so they live here, below both.
#pragma once

#include <cstdint>

// One raindrop or snowflake; positions in 1/256 units, y up.
struct PrecipParticle {
    int32_t posX, posY, posZ;
    int32_t targetX, targetY, targetZ;   // snow: the point a flake swings about
    int32_t velX, velY, velZ;
    int16_t flags;
    int16_t age;                         // rain: 128-135 is the splash on the ground
    int16_t sizeW, sizeH;                // half size in units
    uint8_t uvBaseX, uvBaseY;            // texel of the sprite's corner
    uint8_t tpage;
    uint8_t pad0;
    int16_t frameW, frameH;              // sprite size in texels
    int16_t state;                       // 1 when the last draw found it in depth range
};

#define PRECIP_PARTICLE_COUNT 128
extern PrecipParticle g_precipParticles[PRECIP_PARTICLE_COUNT];
// Viewport v owns particles g_precipVpRange[v] .. g_precipVpRange[v + 1] - 1.
extern int g_precipVpRange[5];

// One ambient particle (insects, birds, steam, sparkles); positions in 1/256 units, y up.
struct OtherParticle {
    int32_t posX, posY, posZ;
    int32_t targetX, targetY, targetZ;
    int32_t velX, velY, velZ;
    int32_t gravity;
    uint16_t flags;   // bit 5 additive, bit 4 half transparent
    int16_t lifetime;
    int16_t width, height;   // half sizes in units
    int16_t animFrame, animMax;
    int16_t frameTimer, frameDelay;
    uint8_t alpha;    // base texel column
    uint8_t uvBaseY, uvX, uvY, tpage;
    uint8_t pad0;
    int16_t uvStep;
    int16_t active;
};

#define OTHER_PARTICLE_COUNT 64
extern OtherParticle g_particleArray[OTHER_PARTICLE_COUNT];
// Slot cursors: the ISLAND swarm count (and the title spawner), and the FACTORY spawner.
extern int g_nextParticleSlot;
extern int g_particleSlotB;

// Water ripple slots, written by the weather, drawn (and freed once out of their owner's
// view) by the splash draw of the sprite renderer.
#define RIPPLE_SLOT_COUNT 16
extern int32_t g_renderStateBlock[RIPPLE_SLOT_COUNT];      // frames left, 0 = free
extern int32_t g_particleAge[RIPPLE_SLOT_COUNT];
extern int32_t g_particleMaxAge[RIPPLE_SLOT_COUNT + 1];    // snow: age the ripple stops at; [16] spawn cursor
extern int32_t g_particleOwner[RIPPLE_SLOT_COUNT];         // viewport
extern int32_t g_particleSlots[RIPPLE_SLOT_COUNT][8];      // four corners (x, z) in units

// The lightning tint of the ground plane and the balloons, g_gridTintR/G/B, belongs to the
// ground plane (render/render_grid_d3d.h).

// Race frame, per viewport: the rain or snow owned by the viewport (nothing on EMERALD, in
// ordinary time attack or in clear weather).
void DrawSnowParticlesGate(int viewport);
void DrawSnowParticles(int viewport);
// Race frame and title screen: the active ambient particles.
void DrawOtherParticles();
