// Weather and particles.
#pragma once

// Race set-up and start (not on the Emerald track).
void InitWeather();
// Race frame, each unpaused tick.
void UpdateWeatherEffects();
void UpdateWeather();
void UpdateWeatherCounters();
// Race frame: water ripples around viewport v's camera.
void SpawnOtherParticle(int viewport);

#include <cstdint>

// One ambient particle (insects, birds, steam, sparkles); positions in 1/256 units.
struct OtherParticle {
    int32_t posX, posY, posZ;
    int32_t targetX, targetY, targetZ;
    int32_t velX, velY, velZ;
    int32_t gravity;
    uint16_t flags;   // bit 5 additive, bit 4 half transparent
    int16_t lifetime;
    int16_t width, height;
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
extern int g_nextParticleSlot;

// Water ripple slots: frames left per slot (0 = free).
#define RIPPLE_SLOT_COUNT 16
extern int32_t g_renderStateBlock[RIPPLE_SLOT_COUNT];

// Weather tint of the lighting (0-255 per channel), set with the panorama.
extern int g_weatherR, g_weatherG, g_weatherB;
// Level set-up: the tint and lighting phase for the track, weather and time of day.
void SetWeatherTint();
// Level set-up: the ambient particles of ISLAND, FACTORY and EMERALD.
void InitWeatherProps_Island();
void InitWeatherProps_Factory();
void InitWeatherProps_Emerald();
