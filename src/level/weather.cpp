// Weather and particles: the particle slots, ripple slots and the weather tint.
#include "level/weather.h"

OtherParticle g_particleArray[OTHER_PARTICLE_COUNT];
int g_nextParticleSlot = 0;
int32_t g_renderStateBlock[RIPPLE_SLOT_COUNT];
int g_weatherR = 0, g_weatherG = 0, g_weatherB = 0;
